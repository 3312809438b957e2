// Does to the program's window what Windows itself does to it, for the tests under Wine, which
// does not: the messages a move to a monitor of another density brings, a change of the
// window's state, a part of the window invalidated. The window is found by its class and
// title. Each command prints the window's state afterwards on one line of key=value pairs.
//   poke_window state
//   poke_window scaled-size DPI          (WM_GETDPISCALEDSIZE: the size it wants at DPI, and
//                                         the client area that size leaves at DPI)
//   poke_window dpi-changed DPI LEFT TOP RIGHT BOTTOM
//   poke_window show hide|show|maximize|minimize|restore
//   poke_window invalidate LEFT TOP RIGHT BOTTOM   (client coordinates)
//   poke_window end-session   (WM_QUERYENDSESSION and WM_ENDSESSION at log off, and then, as
//                              Windows may, the process ended at once with exit code 99)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "poke_window: %s (error %lu)\n", what.c_str(), GetLastError());
    std::exit(1);
}

int Number(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end)
        Fail(std::string("not a number: ") + text);
    return int(value);
}

RECT RectFrom(char** argv)
{
    return {Number(argv[0]), Number(argv[1]), Number(argv[2]), Number(argv[3])};
}

// Sends a message whose lparam points at `data`, both ways. Wine hands a message of this kind
// to another process with its pointer as it is, so the data goes into the window's process and
// is read back from there afterwards.
template <class T>
LRESULT SendWithData(HWND hwnd, UINT message, WPARAM wparam, T& data)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        Fail("cannot open the window's process");
    void* remote =
        VirtualAllocEx(process, nullptr, sizeof(T), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote || !WriteProcessMemory(process, remote, &data, sizeof(T), nullptr))
        Fail("cannot write into the window's process");
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, message, wparam, reinterpret_cast<LPARAM>(remote),
                             SMTO_ABORTIFHUNG, 10000, &result))
        Fail("the window does not answer");
    if (!ReadProcessMemory(process, remote, &data, sizeof(T), nullptr))
        Fail("cannot read from the window's process");
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return LRESULT(result);
}

void PrintState(HWND hwnd)
{
    RECT window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    POINT clientAt{0, 0};
    ClientToScreen(hwnd, &clientAt);
    // Wine tells per-monitor awareness from none and from the system's, not v2 from v1.
    const bool perMonitor =
        GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(hwnd)) ==
        DPI_AWARENESS_PER_MONITOR_AWARE;
    std::printf("window=%ld,%ld,%ld,%ld client=%ld,%ld client_at=%ld,%ld dpi=%u zoomed=%d "
                "visible=%d per_monitor=%d\n",
                window.left, window.top, window.right, window.bottom, client.right, client.bottom,
                clientAt.x, clientAt.y, GetDpiForWindow(hwnd), IsZoomed(hwnd) ? 1 : 0,
                IsWindowVisible(hwnd) ? 1 : 0, perMonitor ? 1 : 0);
}

int Usage()
{
    std::fputs("usage: poke_window state | scaled-size DPI | dpi-changed DPI L T R B | "
               "show hide|show|maximize|minimize|restore | invalidate L T R B | end-session\n",
               stderr);
    return 2;
}

// What Windows does at log off: it asks whether the session may end, tells the window that
// it ends, and once that message returns it may end the process at any moment. Wine waits
// for the process instead; here it is ended right away, so whatever the program left for
// after the message is lost.
int EndSession(HWND hwnd)
{
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, tid);
    if (!process || !thread)
        Fail("cannot open the window's process");
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                        &result);
    SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                        &result);
    // The message came back either because the window's thread has ended (the process ends
    // within the message) or because it returned: then the process goes now.
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    if (ended)
        WaitForSingleObject(process, 10000);
    else
        TerminateProcess(process, 99);
    CloseHandle(thread);
    CloseHandle(process);
    std::printf("ended_by_itself=%d\n", ended ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    HWND hwnd = FindWindowW(L"FormatancWindow", L"Formatanc");
    if (!hwnd)
        Fail("no window of the class FormatancWindow");

    if (command == "end-session" && argc == 2)
        return EndSession(hwnd);
    if (command == "state" && argc == 2) {
    } else if (command == "scaled-size" && argc == 3) {
        SIZE size{};
        const int dpi = Number(argv[2]);
        if (!SendWithData(hwnd, WM_GETDPISCALEDSIZE, WPARAM(dpi), size)) {
            std::printf("scaled-size=none ");
        } else {
            // And the client area a window of that size has, with the frame the system
            // gives a window of its style at that density.
            RECT frame{0, 0, 0, 0};
            AdjustWindowRectExForDpi(&frame, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                                     DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), UINT(dpi));
            std::printf("scaled-size=%ld,%ld scaled-client=%ld,%ld ", size.cx, size.cy,
                        size.cx - (frame.right - frame.left), size.cy - (frame.bottom - frame.top));
        }
    } else if (command == "dpi-changed" && argc == 7) {
        // As Windows sends it: the new density in both words, the suggested window rectangle.
        const int dpi = Number(argv[2]);
        RECT suggested = RectFrom(argv + 3);
        SendWithData(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), suggested);
    } else if (command == "show" && argc == 3) {
        const std::string how = argv[2];
        const int show = how == "hide"       ? SW_HIDE
                         : how == "show"     ? SW_SHOWNA
                         : how == "maximize" ? SW_MAXIMIZE
                         : how == "minimize" ? SW_MINIMIZE
                         : how == "restore"  ? SW_RESTORE
                                             : -1;
        if (show < 0)
            return Usage();
        ShowWindow(hwnd, show);
    } else if (command == "invalidate" && argc == 6) {
        const RECT area = RectFrom(argv + 2);
        if (!InvalidateRect(hwnd, &area, FALSE))
            Fail("cannot invalidate the window");
    } else {
        return Usage();
    }
    PrintState(hwnd);
    return 0;
}
