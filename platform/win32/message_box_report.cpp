#include "message_box_report.h"

#include "openers.h"
#include "report.h"
#include "text.h"

#include <windows.h>

namespace win32 {

namespace {

void ShowBox(const std::string& text, UINT icon)
{
    MessageBoxW(nullptr, Wide(text).c_str(), L"Formatanc", MB_OK | icon | MB_SETFOREGROUND);
}

} // namespace

void ShowFailure(const std::string& line)
{
    ShowBox(line, MB_ICONERROR);
}

void ShowMessage(const std::string& text)
{
    ShowBox(text, MB_ICONINFORMATION);
}

} // namespace win32

void UseWin32Reports()
{
    SetFailureReport(win32::ShowFailure);
    SetMessageReport(win32::ShowMessage);
}
