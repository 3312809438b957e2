// The seam between the platform layer and a window system: everything the message loop
// and the forms need from a real desktop, and nothing more. Each window system has its
// backend in a folder of its own (wayland/, x11/, win32/, sdl/, web/), and headless/ is one
// on a virtual clock for tests; desktop.h chooses among them.
#pragma once

#include "bitmap.h"
#include "scale.h"
#include "types.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// A failure of the window system: no display, a window that cannot be created, a lost connection.
class EPlatformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A window as the layout designs it, in the layout's pixels.
struct WindowDesc
{
    std::string Caption;
    int Left = 0;
    int Top = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
};

enum class WindowEvent {
    Close,   // the user closed the window, or the program was asked to stop
    Repaint, // the whole client area must be painted again, perhaps at a new scale
};

// A top-level window. It is created hidden, with its client area Scale().Map() of the
// designed size; every coordinate below is in the display's own pixels.
//
// Every backend keeps this contract (docs/architecture.md):
// - Painting. Fill and Draw paint the window's next picture, clipped to the client area,
//   pixel for pixel. Draw is done with the bitmap when it returns. The window notes what was
//   painted, and Present puts exactly that on the screen; nothing painted shows before it,
//   except on X11 where a frame does not fit the staging image or there is no shared memory:
//   its requests go as Xlib's buffer fills, in the order painted.
// - The picture. Whether a window keeps a picture of its own is the backend's affair (X11
//   and SDL keep none; Win32, Wayland, the web and headless do). Whenever what it shows may
//   no longer be all that was presented, it posts a Repaint, and the forms paint and present
//   the whole client area again: when it is shown again (nothing is presented while it is
//   not showing), when its size or scale changed, and when the window system lost the
//   picture (an X11 exposure, a Wayland buffer that could not be had). At no other time.
// - The scale. When the display's scale changes (Rescale, in every backend that follows it;
//   SDL takes its scale once), the window keeps its size in the layout's pixels: it takes
//   its new size at the new scale and posts a Repaint.
// - Events and failures. Every backend makes its windows one way, <System>Window(desc,
//   <System>Host&): the host is what the window system gives each window, its event queue
//   among it. The window posts its own events (Repaint, Close) there and keeps there the
//   failures it finds, which NextEvent throws; the window system only routes what it reads
//   to the window it concerns.
class NativeWindow
{
public:
    virtual ~NativeWindow() = default;

    virtual void Show() = 0;
    // False while the window is hidden or minimised: there is nothing to present then.
    virtual bool IsShowing() const = 0;
    // The client area's current size, in the display's pixels.
    virtual TRect ClientRect() const = 0;
    // How many of the display's pixels show one of the layout's.
    virtual DisplayScale Scale() const = 0;

    // Paints an area with a colour.
    virtual void Fill(const TRect& area, TColor color) = 0;
    // Paints the bitmap's `source` rectangle at (x, y), pixel for pixel.
    virtual void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) = 0;
    // Puts on the screen what was painted since the last Present.
    virtual void Present() = 0;
};

// Every backend keeps one EventQueue (event_queue.h), which its windows post their events to
// and where it and its windows keep the first failure their callbacks found; NextEvent takes
// from it. The window system posts no window's event itself: its own are a stop request,
// which ends the run as a Close does, and the failures of its connection.
class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    virtual std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) = 0;
    virtual TimePoint Now() const = 0;
    // The next event, waiting for one until the deadline at the latest: nothing when the
    // deadline passes first. A deadline already past only looks at what is waiting. Throws
    // the window system's first failure (EPlatformError), before any event.
    virtual std::optional<WindowEvent> NextEvent(TimePoint deadline) = 0;
};
