/*
 * Registers the window class for the life of one object, makes windows that share its event queue
 * and pump, and runs the loop's wait. Window procedures run while messages are dispatched and
 * queue what they have to tell; NextEvent takes it from the queue afterwards. The windows refer to
 * that queue and pump, so they must be destroyed before this object.
 */
#include "win32_window_system.h"

#include "openers.h"
#include "text.h"
#include "win32_window.h"

namespace {

// The program's icon in its executable's resources (packaging/windows/formatanc.rc).
constexpr WORD kIconResource = 1;

} // namespace

Win32WindowSystem::Win32WindowSystem()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Win32Window::Procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = Win32Window::kClassName;
    if (!RegisterClassExW(&wc))
        throw EPlatformError(win32::WithLastError("cannot register the window class"));
}

Win32WindowSystem::~Win32WindowSystem()
{
    UnregisterClassW(Win32Window::kClassName, GetModuleHandleW(nullptr));
}

std::unique_ptr<NativeWindow> Win32WindowSystem::CreateWindow(const WindowDesc& desc)
{
    return std::make_unique<Win32Window>(desc, host_);
}

std::optional<WindowEvent> Win32WindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        if (auto event = events_.Take())
            return event;
        // In a modal loop the turn comes back only at its next timer message: a due tick
        // goes first.
        if (pump_.InModalLoop() && deadline <= Now())
            return std::nullopt;
        // Outside a modal loop this runs even when the deadline has already passed, so a call that
        // only looks still lets waiting messages post their events.
        pump_.Dispatch();
        // Back to Take before the deadline is looked at: an event just posted is returned even if
        // the deadline passed meanwhile.
        if (events_.Failed() || !events_.IsEmpty())
            continue;
        const TimePoint now = Now();
        if (deadline <= now)
            return std::nullopt;
        wait_.Until(deadline, now);
    }
}

std::unique_ptr<WindowSystem> OpenWin32Desktop()
{
    return std::make_unique<Win32WindowSystem>();
}
