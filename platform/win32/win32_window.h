// A top-level window on Windows: a window of the program's class, whose procedure hands
// what happens to it to the loop through the window system's event queue. It keeps what the
// forms paint in a picture of its client area, at its monitor's density, and shows the
// painted rectangles of it with SetDIBitsToDevice, and any part the system asks for with
// WM_PAINT.
#pragma once

#include "event_queue.h"
#include "message_pump.h"
#include "window_picture.h"
#include "window_system.h"

#include <span>
#include <windows.h>

// windows.h's macro would rename the seam's method.
#undef CreateWindow

// What the window system gives each window it makes: the queue where the window procedure
// posts the window's events and failures, and the pump that dispatches its messages. No scale
// and no list of windows, as other hosts have: the system finds the window from its handle,
// and its monitor tells it its scale.
struct Win32Host
{
    EventQueue& events;
    MessagePump& pump;
};

class Win32Window final : public NativeWindow
{
public:
    Win32Window(const WindowDesc& desc, Win32Host& host);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    void Show() override;
    bool IsShowing() const override { return IsWindowVisible(hwnd_) && !IsIconic(hwnd_); }
    TRect ClientRect() const override { return picture_.Bounds(); }
    DisplayScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present() override;

    // The window class, which the window system registers with this procedure.
    static constexpr wchar_t kClassName[] = L"FormatancWindow";
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

private:
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
    // Copies the given areas of the bitmap onto the device context.
    void CopyTo(HDC dc, std::span<const TRect> areas);
    // Gives the bitmap the client area's current size; what it held stays where it was.
    void FitClientArea();
    void OnPaint();
    // The window moved to a monitor of another density.
    void Rescale(UINT dpi, const RECT& suggested);

    EventQueue& events_;
    MessagePump& pump_;
    HWND hwnd_ = nullptr;
    DisplayScale scale_;
    bool shown_ = false;    // Show has shown it once: the form paints it whole then
    WindowPicture picture_; // what the forms painted
    Pixel background_{};    // the colour last filled over the whole client area
    // The picture as a device-independent bitmap: its header, and its palette as colour table.
    struct
    {
        BITMAPINFOHEADER bmiHeader;
        RGBQUAD bmiColors[TBitmap::kPaletteSize];
    } info_{};
};
