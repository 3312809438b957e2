// Failures on Windows: a program with a window has no console, so the line that says why it
// ends is shown in a message box.
#pragma once

#include <string>

namespace win32 {

// Shows the line in a message box titled with the program's name, and returns once the
// user has closed it. A FailureReport (report.h).
void ShowFailure(const std::string& line);

} // namespace win32
