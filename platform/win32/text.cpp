/*
 * Converts text between UTF-8 and UTF-16 by calling the system twice, to measure and then to fill;
 * WithLastError appends ErrorText's wording to the caller's.
 */
#include "text.h"

#include <windows.h>

namespace win32 {

std::wstring Wide(const std::string& text)
{
    // The system call rejects a length of zero as an error.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

std::string ErrorText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    // Inserts such as %1 stay as they are, since no arguments are passed to fill them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, buffer, int(length), nullptr, 0, nullptr, nullptr);
        text.resize(std::size_t(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, int(length), text.data(), size, nullptr, nullptr);
    }
    LocalFree(buffer);
    // "Access is denied.\r\n" becomes "Access is denied", ready to end a longer line.
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

std::string WithLastError(const std::string& what)
{
    // Read first, as the system calls in ErrorText can overwrite it.
    const DWORD code = GetLastError();
    return code ? what + ": " + ErrorText(code) : what;
}

} // namespace win32
