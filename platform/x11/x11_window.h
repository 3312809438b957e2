// A top-level X11 window: its manners towards the window manager (title, class, icon,
// size hints, the close button), whether it is on screen, and its picture. A fill is sent as
// one request; what is drawn is converted at once, block by block, into the staging image it
// is sent from (or, without shared memory, sent as fills and stipples), so the window keeps no
// picture of its own and reads a bitmap only while it is drawn (the forms paint again on
// exposure).
#pragma once

#include "event_queue.h"
#include "window_list.h"
#include "x11_image.h"
#include "x11_pixels.h"
#include "xlib_library.h"

#include <cstdint>
#include <vector>

// The atoms the windows use, fetched in one round trip.
struct X11Atoms
{
    Atom WM_PROTOCOLS, WM_DELETE_WINDOW, WM_CLIENT_MACHINE, UTF8_STRING, _NET_WM_NAME, _NET_WM_ICON,
        _NET_WM_PID, _NET_WM_PING, _NET_WM_STATE, _NET_WM_STATE_HIDDEN;
};

// What the windows share of their window system's connection to the display.
struct X11Connection
{
    Display* display = nullptr;
    ::Window root = 0;
    X11Atoms atoms{};
    X11Visual visual;    // the windows' visual, their colormap and how its pixels hold colours
    bool shared = false; // the server has MIT-SHM
    int completion = -1; // the type of its completion events
};

class X11Window;

// What the window system gives each window it makes: the queue where the window posts its
// events and failures, the list of its windows, its connection, and the session's scale.
struct X11Host
{
    EventQueue& events;
    WindowList<X11Window>& windows;
    const X11Connection& connection;
    const DisplayScale& scale; // the scale windows are made at
};

class X11Window final : public NativeWindow
{
public:
    // A window at the host's scale; it adds itself to the host's windows and leaves them when
    // destroyed.
    X11Window(const WindowDesc& desc, X11Host& host);
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    void Show() override;
    bool IsShowing() const override { return mapped_ && !hidden_; }
    TRect ClientRect() const override;
    DisplayScale Scale() const override { return scale_; }
    void Fill(const TRect& area, TColor color) override;
    void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) override;
    void Present() override;

    ::Window Id() const { return window_; }
    // What the window system saw happen to the window: the window posts what it means for the
    // loop.
    void Handle(const XEvent& event);
    // True when the event says that the server finished reading this window's image.
    bool Completes(const XEvent& event) { return image_.Completes(event); }
    // Takes the new scale: the window asks for its present size in the layout's pixels at it,
    // and posts a Repaint.
    void Rescale(DisplayScale scale);

private:
    void SetProperties(const WindowDesc& desc);
    void SetIcon();
    bool IsHidden();
    // True when the whole client area was painted after the server made the event: what it
    // reports is covered already.
    bool Covered(const XEvent& event) const { return event.xany.serial < covered_; }
    // Gives the staging image the window's width.
    void Stage();
    // Notes where a paint of the whole client area begins (covered_).
    void NoteWholePaint(const TRect& to);
    // The block of the bitmap moved by (dx, dy), through its lookup, into rows `stride` bytes
    // apart.
    static void Convert(const X11PixelLookup& lookup, const TRect& block, int dx, int dy,
                        std::uint8_t* pixels, int stride);
    // Sends a block of the bitmap without shared memory, its pixels given by `values` as the
    // display's values: a fill and a stipple for each further pixel value (SendImage where it
    // holds more than kStipples + 1).
    void Send(const X11PixelLookup& values, const TRect& block, int dx, int dy);
    void SendImage(const TRect& block);
    static constexpr std::size_t kStipples = 7;

    const X11Connection& connection_;
    EventQueue& events_;
    WindowList<X11Window>& windows_;
    Display* display_;
    ::Window window_ = 0;
    GC gc_ = nullptr;
    DisplayScale scale_;
    int designedWidth_, designedHeight_; // the client area in the layout
    int width_, height_;                 // of the window, in the display's pixels
    bool mapped_ = false;
    bool hidden_ = false; // minimised by a window manager that keeps it mapped
    // The first request of the last paint of the whole client area.
    unsigned long covered_ = 0;
    X11Image image_;
    X11PixelFormat valueFormat_;     // the display's values, as 32-bit words of this machine
    std::vector<std::uint32_t> row_; // a row of values, for pixels of less than 32 bits
    // Without shared memory: a block's values, its mask of one value, and the stipple
    // (depth 1) it is put into, with the GCs that draw with it and into it.
    std::vector<std::uint32_t> values_;
    std::vector<std::uint8_t> mask_;
    Pixmap stipple_ = 0;
    GC stippleGc_ = nullptr;
    GC lightGc_ = nullptr;
};
