// The seam between the platform layer and a window system: everything the message loop
// and the forms need from a real desktop, and nothing more. Each window system has its
// backend in a folder of its own (wayland/, x11/, win32/, sdl/), and headless/ is one on
// a virtual clock for tests; desktop.h chooses among them.
#pragma once

#include "bitmap.h"
#include "scale.h"
#include "types.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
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
    Close,  // the user closed the window, or the program was asked to stop
    Expose, // the whole client area must be painted again, perhaps at a new scale
};

// A top-level window. It is created hidden; painting goes to its client area and becomes
// visible with Present. Its client area opens at Scale().Map() of the designed size, and
// every coordinate below is the display's own pixels: what is drawn is copied 1:1. When the
// scale changes, the window takes its new size and posts an Expose.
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
    virtual TScale Scale() const = 0;

    // Paint into the client area; parts outside it are left out.
    virtual void Fill(const TRect& area, TColor color) = 0;
    // Copies the bitmap's `source` rectangle to (x, y), pixel for pixel.
    virtual void Draw(const TBitmap& bitmap, const TRect& source, int x, int y) = 0;
    // Puts the painted areas on the screen.
    virtual void Present(std::span<const TRect> areas) = 0;
};

class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    virtual std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) = 0;
    virtual TimePoint Now() const = 0;
    // The next event, waiting for one until the deadline at the latest: nothing when the
    // deadline passes first. A deadline already past only looks at what is waiting.
    virtual std::optional<WindowEvent> NextEvent(TimePoint deadline) = 0;
};
