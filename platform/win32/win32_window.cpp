#include "win32_window.h"

#include "text.h"

#include <algorithm>
#include <string>

using win32::Wide;
using win32::WithLastError;

namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

// Windows' own density rule: the window's dots per inch over the standard 96.
DisplayScale ScaleOf(UINT dpi)
{
    return {int(dpi), kStandardDpi};
}

// The window's outer size for a client area of the given size in device pixels.
SIZE FrameSize(int clientWidth, int clientHeight, UINT dpi)
{
    RECT rect{0, 0, clientWidth, clientHeight};
    AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExStyle, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

Win32Window::Win32Window(const WindowDesc& desc, Win32Host& host)
    : events_(host.events), pump_(host.pump)
{
    // Created hidden; its size comes once its monitor's density is known.
    if (!CreateWindowExW(kExStyle, kClassName, Wide(desc.Caption).c_str(), kStyle, desc.Left,
                         desc.Top, desc.ClientWidth, desc.ClientHeight, nullptr, nullptr,
                         GetModuleHandleW(nullptr), this))
        throw EPlatformError(WithLastError("cannot create a window"));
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
    // paints the whole window after this; from now on a new size or a show posts a Repaint.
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
    const TBitmap& old = picture_.Pixels();
    if (width == old.Width() && height == old.Height())
        return;
    TBitmap resized(width, height, clBlack);
    resized.Fill(resized.Bounds(), background_);
    resized.Copy(old, old.Bounds(), 0, 0);
    picture_.Replace(std::move(resized));
    info_.bmiHeader.biSize = sizeof(info_.bmiHeader);
    info_.bmiHeader.biWidth = width;
    info_.bmiHeader.biHeight = -height; // rows from the top down, as the bitmap keeps them
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biCompression = BI_RGB;
}

void Win32Window::Fill(const TRect& area, TColor color)
{
    if (Intersection(area, picture_.Bounds()) == picture_.Bounds())
        background_ = PixelOf(color);
    picture_.Fill(area, color);
}

void Win32Window::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    picture_.Draw(bitmap, source, x, y);
}

void Win32Window::Present()
{
    if (HDC dc = GetDC(hwnd_)) {
        CopyTo(dc, picture_.Painted());
        ReleaseDC(hwnd_, dc);
    }
    picture_.ClearPainted();
}

void Win32Window::CopyTo(HDC dc, std::span<const TRect> areas)
{
    const TBitmap& pixels = picture_.Pixels();
    const int height = pixels.Height();
    // The bitmap's own pixels, indices into a colour table that is the palette as it is now:
    // RGBQUAD is blue, green, red and a zero.
    info_.bmiHeader.biBitCount = WORD(pixels.Depth());
    const std::span<const Pixel> palette = pixels.Palette();
    for (std::size_t i = 0; i < palette.size(); ++i)
        info_.bmiColors[i] = {BlueOf(palette[i]), GreenOf(palette[i]), RedOf(palette[i]), 0};
    info_.bmiHeader.biClrUsed = DWORD(palette.size());
    for (const TRect& area : areas) {
        const TRect part = Intersection(area, picture_.Bounds());
        if (part.IsEmpty())
            continue;
        // It takes the source's rows as counted from the bitmap's bottom, even for one
        // stored top-down.
        SetDIBitsToDevice(dc, part.Left, part.Top, DWORD(part.Width()), DWORD(part.Height()),
                          part.Left, height - part.Bottom, 0, UINT(height), pixels.Row(0),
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
    CopyTo(dc, {&area, 1});
    EndPaint(hwnd_, &paint);
}

// The window moved to a monitor of another density: it takes the whole rectangle the system
// suggests (the size WM_GETDPISCALEDSIZE gave, or a maximised or snapped window's own), and
// is painted again at that monitor's scale.
void Win32Window::Rescale(UINT dpi, const RECT& suggested)
{
    scale_ = ScaleOf(dpi);
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    FitClientArea();
    events_.Post(WindowEvent::Repaint);
}

LRESULT Win32Window::Handle(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CLOSE:
        // The form decides; its destruction destroys the window.
        events_.Post(WindowEvent::Close);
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
                events_.Post(WindowEvent::Repaint);
        }
        return 0;
    case WM_WINDOWPOSCHANGED:
        // Shown again after something hid it: the form painted nothing while it was hidden.
        if (shown_ && (reinterpret_cast<const WINDOWPOS*>(lparam)->flags & SWP_SHOWWINDOW))
            events_.Post(WindowEvent::Repaint);
        return DefWindowProcW(hwnd_, message, wparam, lparam); // which sends WM_SIZE, WM_MOVE
    case WM_ENDSESSION:
        // The session ends (log off, shut down, a restart for an update): the system may end
        // the process as soon as this returns. So the program's loop ends the run first, as a
        // close does, FormDestroy and all, and the process ends before this returns.
        if (wparam) {
            events_.Post(WindowEvent::Close);
            pump_.HandBack();
        }
        return 0;
    case WM_GETDPISCALEDSIZE: {
        // The size it will have at the new density: the same size in the layout's pixels.
        const UINT dpi = UINT(wparam);
        const DisplayScale scale = ScaleOf(dpi);
        *reinterpret_cast<SIZE*>(lparam) =
            FrameSize(int(scale.Map(scale_.ToLayout(picture_.Bounds().Width()))),
                      int(scale.Map(scale_.ToLayout(picture_.Bounds().Height()))), dpi);
        return TRUE;
    }
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        pump_.EnterModalLoop(hwnd_);
        return 0;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        pump_.LeaveModalLoop(hwnd_);
        return 0;
    case WM_TIMER:
        if (wparam != MessagePump::kTimer)
            return DefWindowProcW(hwnd_, message, wparam, lparam);
        pump_.OnTimer();
        return 0;
    case WM_DPICHANGED:
        Rescale(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return 0;
    default:
        return DefWindowProcW(hwnd_, message, wparam, lparam);
    }
}

LRESULT CALLBACK Win32Window::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* window = static_cast<Win32Window*>(
            reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        window->hwnd_ = hwnd; // its handle, from its first message on
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages before WM_NCCREATE and after the window's end are the system's own.
    if (!window || message == WM_NCCREATE)
        return DefWindowProcW(hwnd, message, wparam, lparam);
    // An exception must not unwind through the system's frames: it is kept, and the loop
    // throws it again when the dispatching hands the thread back.
    LRESULT result = 0;
    bool handled = false;
    window->events_.Catch([&] {
        result = window->Handle(message, wparam, lparam);
        handled = true;
    });
    return handled ? result : DefWindowProcW(hwnd, message, wparam, lparam);
}
