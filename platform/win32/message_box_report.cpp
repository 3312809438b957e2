#include "message_box_report.h"

#include "text.h"

#include <windows.h>

namespace win32 {

void ShowFailure(const std::string& line)
{
    MessageBoxW(nullptr, Wide(line).c_str(), L"Formatanc", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

} // namespace win32
