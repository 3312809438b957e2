// How the program tells its user why it ends, one line, and what the user asked of it (the
// answer to --help). By default the line goes to stderr after the program's name, and the
// answer to stdout, where a command-line user looks; a desktop whose programs have no console
// (Windows) puts its own way in place, a message box.
#pragma once

#include <string>

using FailureReport = void (*)(const std::string& line);

// Makes `report` the way failures are shown from now on; nullptr restores stderr.
void SetFailureReport(FailureReport report);

// Shows the line the current way.
void ReportFailure(const std::string& line);

using MessageReport = void (*)(const std::string& text);

// Makes `report` the way answers are shown from now on; nullptr restores stdout.
void SetMessageReport(MessageReport report);
// The way put in place, or none when answers go to stdout (command_line.cpp writes them).
MessageReport CurrentMessageReport();
