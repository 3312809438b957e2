// Text for Windows' wide-character functions, from the UTF-8 the platform layer uses.
#pragma once

#include <string>

namespace win32 {

// The UTF-16 form of a UTF-8 string; malformed sequences become U+FFFD.
std::wstring Wide(const std::string& text);

// One line describing a system error code, in UTF-8, without the trailing full stop.
std::string ErrorText(unsigned long code);

// What failed, and why where the system says (GetLastError).
std::string WithLastError(const std::string& what);

} // namespace win32
