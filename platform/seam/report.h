// How the program tells its user why it ends: one line. By default the line goes to stderr
// after the program's name, where a command-line user looks; a desktop whose programs have
// no console (Windows) puts its own way in place, a message box.
#pragma once

#include <string>

using FailureReport = void (*)(const std::string& line);

// Makes `report` the way failures are shown from now on; nullptr restores stderr.
void SetFailureReport(FailureReport report);

// Shows the line the current way.
void ReportFailure(const std::string& line);
