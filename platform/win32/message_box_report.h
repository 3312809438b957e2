// Failures and messages on Windows: a program with a window has no console, so the line that
// says why it ends, and the answer to an option such as --help, are shown in a message box.
#pragma once

#include <string>

namespace win32 {

// Shows the line in a message box titled with the program's name, and returns once the
// user has closed it. A FailureReport (report.h); UseWin32Reports (openers.h) puts both in
// place.
void ShowFailure(const std::string& line);

// Shows the text, which may have several lines, in the same way as information. A
// MessageReport.
void ShowMessage(const std::string& text);

} // namespace win32
