#include "win32_window_system.h"

#include "../desktop.h"
#include "../report.h"
#include "../scale.h"
#include "message_box_report.h"
#include "text.h"

#include <algorithm>
#include <string>
#include <windows.h>

// windows.h's macro would rename the seam's method.
#undef CreateWindow

namespace win32 {

namespace {

constexpr wchar_t kClassName[] = L"FormatancWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
// The program's icon in its executable's resources (packaging/windows/formatanc.rc).
constexpr WORD kIconResource = 1;

// What failed, and why where the system says.
std::string Failure(const std::string& what)
{
    const DWORD code = GetLastError();
    return code ? what + ": " + ErrorText(code) : what;
}

// Windows' own density rule: the window's dots per inch over 96.
TScale ScaleOf(UINT dpi)
{
    return {int(dpi), 96};
}

// The window's outer size for a client area of the given size in device pixels.
SIZE FrameSize(int clientWidth, int clientHeight, UINT dpi)
{
    RECT rect{0, 0, clientWidth, clientHeight};
    AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExStyle, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

} // namespace

class Win32Window final : public NativeWindow
{
public:
    Win32Window(Win32WindowSystem& system, const WindowDesc& desc);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    void Show() override;
    bool IsShowing() const override { return IsWindowVisible(hwnd_) && !IsIconic(hwnd_); }
    TRect ClientRect() const override { return back_.Bounds(); }
    TScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present(std::span<const TRect> areas) override;

    // The window's handle, from its first message on (WM_NCCREATE, within CreateWindowExW).
    void Attach(HWND hwnd) { hwnd_ = hwnd; }
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
    PendingFailure& Failures() { return system_.Failures(); }

private:
    // Copies the given areas of the bitmap onto the device context.
    void Show(HDC dc, std::span<const TRect> areas);
    // Gives the bitmap the client area's current size; what it held stays where it was.
    void FitClientArea();
    void OnPaint();
    void OnDpiChanged(UINT dpi, const RECT& suggested);

    Win32WindowSystem& system_;
    HWND hwnd_ = nullptr;
    TScale scale_;
    bool shown_ = false;          // Show has shown it once: the form paints it whole then
    TBitmap back_{0, 0, clBlack}; // what the forms painted
    Pixel background_ = 0;        // the colour last filled over the whole client area
    // The bitmap as a device-independent bitmap: its header, and its palette as colour table.
    struct
    {
        BITMAPINFOHEADER bmiHeader;
        RGBQUAD bmiColors[TBitmap::kPaletteSize];
    } info_{};
};

Win32Window::Win32Window(Win32WindowSystem& system, const WindowDesc& desc) : system_(system)
{
    // Created hidden; its size comes once its monitor's density is known.
    if (!CreateWindowExW(kExStyle, kClassName, Wide(desc.Caption).c_str(), kStyle, desc.Left,
                         desc.Top, desc.ClientWidth, desc.ClientHeight, nullptr, nullptr,
                         GetModuleHandleW(nullptr), this))
        throw EPlatformError(Failure("cannot create a window"));
    const UINT dpi = GetDpiForWindow(hwnd_);
    scale_ = ScaleOf(dpi);
    const SIZE frame =
        FrameSize(int(scale_.Map(desc.ClientWidth)), int(scale_.Map(desc.ClientHeight)), dpi);
    SetWindowPos(hwnd_, nullptr, desc.Left, desc.Top, frame.cx, frame.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    FitClientArea();
}

Win32Window::~Win32Window()
{
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
}

void Win32Window::Show()
{
    // As the program was started: normal, or minimised or maximised by its shortcut. The form
    // paints the whole window after this; from now on a new size or a show posts an Expose.
    ShowWindow(hwnd_, SW_SHOWDEFAULT);
    shown_ = true;
}

void Win32Window::FitClientArea()
{
    RECT client;
    // A minimised window keeps its picture for when it comes back.
    if (!GetClientRect(hwnd_, &client) || IsIconic(hwnd_) || client.right <= 0 ||
        client.bottom <= 0)
        return;
    const int width = client.right, height = client.bottom;
    if (width == back_.Width() && height == back_.Height())
        return;
    TBitmap resized(width, height, clBlack);
    resized.Fill(resized.Bounds(), background_);
    resized.Copy(back_, back_.Bounds(), 0, 0);
    back_ = std::move(resized);
    info_.bmiHeader.biSize = sizeof(info_.bmiHeader);
    info_.bmiHeader.biWidth = width;
    info_.bmiHeader.biHeight = -height; // rows from the top down, as the bitmap keeps them
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biBitCount = 8; // the bitmap's own pixels, indices into the colour table
    info_.bmiHeader.biCompression = BI_RGB;
}

void Win32Window::Fill(const TRect& area, TColor color)
{
    const TRect part = Intersection(area, back_.Bounds());
    if (part.IsEmpty())
        return;
    if (part == back_.Bounds())
        background_ = PixelOf(color);
    back_.Fill(part, PixelOf(color));
}

void Win32Window::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    back_.Copy(bitmap, source, x, y);
}

void Win32Window::Present(std::span<const TRect> areas)
{
    if (HDC dc = GetDC(hwnd_)) {
        Show(dc, areas);
        ReleaseDC(hwnd_, dc);
    }
}

void Win32Window::Show(HDC dc, std::span<const TRect> areas)
{
    const int height = back_.Height();
    // The colour table is the palette as it is now: RGBQUAD is blue, green, red and a zero.
    const std::span<const Pixel> palette = back_.Palette();
    for (std::size_t i = 0; i < palette.size(); ++i)
        info_.bmiColors[i] = {BYTE(palette[i]), BYTE(palette[i] >> 8), BYTE(palette[i] >> 16), 0};
    info_.bmiHeader.biClrUsed = DWORD(palette.size());
    for (const TRect& area : areas) {
        const TRect part = Intersection(area, back_.Bounds());
        if (part.IsEmpty())
            continue;
        // It takes the source's rows as counted from the bitmap's bottom, even for one
        // stored top-down.
        SetDIBitsToDevice(dc, part.Left, part.Top, DWORD(part.Width()), DWORD(part.Height()),
                          part.Left, height - part.Bottom, 0, UINT(height), back_.Row(0),
                          reinterpret_cast<const BITMAPINFO*>(&info_), DIB_RGB_COLORS);
    }
}

void Win32Window::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    if (!dc)
        return;
    const RECT& r = paint.rcPaint;
    const TRect area{r.left, r.top, r.right, r.bottom};
    Show(dc, {&area, 1});
    EndPaint(hwnd_, &paint);
}

// The window moved to a monitor of another density: it takes the whole rectangle the system
// suggests (the size WM_GETDPISCALEDSIZE gave, or a maximised or snapped window's own), and
// is painted again at that monitor's scale.
void Win32Window::OnDpiChanged(UINT dpi, const RECT& suggested)
{
    scale_ = ScaleOf(dpi);
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    FitClientArea();
    system_.Post(WindowEvent::Expose);
}

LRESULT Win32Window::Handle(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CLOSE:
        // The form decides; its destruction destroys the window.
        system_.Post(WindowEvent::Close);
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // every pixel comes from the bitmap
    case WM_SIZE:
        // Restored from the task bar too: the form painted nothing while it was minimised.
        if (wparam != SIZE_MINIMIZED) {
            FitClientArea();
            if (shown_)
                system_.Post(WindowEvent::Expose);
        }
        return 0;
    case WM_WINDOWPOSCHANGED:
        // Shown again after something hid it: the form painted nothing while it was hidden.
        if (shown_ && (reinterpret_cast<const WINDOWPOS*>(lparam)->flags & SWP_SHOWWINDOW))
            system_.Post(WindowEvent::Expose);
        return DefWindowProcW(hwnd_, message, wparam, lparam); // which sends WM_SIZE, WM_MOVE
    case WM_ENDSESSION:
        // The session ends (log off, shut down, a restart for an update): the system may end
        // the process as soon as this returns. So the program's loop ends the run first, as a
        // close does, FormDestroy and all, and the process ends before this returns.
        if (wparam) {
            system_.Post(WindowEvent::Close);
            system_.Pump().HandBack();
        }
        return 0;
    case WM_GETDPISCALEDSIZE: {
        // The size it will have at the new density: the same size in the layout's pixels.
        const UINT dpi = UINT(wparam);
        const TScale scale = ScaleOf(dpi);
        *reinterpret_cast<SIZE*>(lparam) =
            FrameSize(int(scale.Map(scale_.ToLayout(back_.Width()))),
                      int(scale.Map(scale_.ToLayout(back_.Height()))), dpi);
        return TRUE;
    }
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        system_.Pump().EnterModalLoop(hwnd_);
        return 0;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        system_.Pump().LeaveModalLoop(hwnd_);
        return 0;
    case WM_TIMER:
        if (wparam != MessagePump::kTimer)
            return DefWindowProcW(hwnd_, message, wparam, lparam);
        system_.Pump().OnTimer();
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return 0;
    default:
        return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}

namespace {

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* window = static_cast<Win32Window*>(
            reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        window->Attach(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages before WM_NCCREATE and after the window's end are the system's own.
    if (!window || message == WM_NCCREATE)
        return DefWindowProcW(hwnd, message, wparam, lparam);
    // An exception must not unwind through the system's frames: it is kept, and the loop
    // throws it again when the dispatching hands the thread back.
    try {
        return window->Handle(message, wparam, lparam);
    } catch (...) {
        window->Failures().Keep(std::current_exception());
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

} // namespace

Win32WindowSystem::Win32WindowSystem()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProcedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc))
        throw EPlatformError(Failure("cannot register the window class"));
}

Win32WindowSystem::~Win32WindowSystem()
{
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
}

std::unique_ptr<NativeWindow> Win32WindowSystem::CreateWindow(const WindowDesc& desc)
{
    return std::make_unique<Win32Window>(*this, desc);
}

void Win32WindowSystem::Post(WindowEvent event)
{
    if (event == WindowEvent::Expose &&
        std::find(events_.begin(), events_.end(), event) != events_.end())
        return;
    events_.push_back(event);
}

std::optional<WindowEvent> Win32WindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        if (!events_.empty()) {
            const WindowEvent event = events_.front();
            events_.pop_front();
            return event;
        }
        // In a modal loop the turn comes back only at its next timer message: a due tick
        // goes first.
        if (pump_.InModalLoop() && deadline <= Now())
            return std::nullopt;
        pump_.Dispatch();
        failure_.ThrowIfSet();
        if (!events_.empty())
            continue;
        const TimePoint now = Now();
        if (deadline <= now)
            return std::nullopt;
        wait_.Until(deadline, now);
    }
}

} // namespace win32

std::unique_ptr<WindowSystem> OpenWin32Desktop()
{
    // A program with a window has no console to say why it ends.
    SetFailureReport(win32::ShowFailure);
    return std::make_unique<win32::Win32WindowSystem>();
}
