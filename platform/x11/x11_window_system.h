// The desktop window system on X11, through Xlib: windows painted in software into an
// image of their own and presented rectangle by rectangle (over MIT-SHM where the server
// offers it on a local connection), and a loop that sleeps in one poll of the display
// connection until the next event, stop signal or deadline, on the program's one thread.
#pragma once

#include "event_queue.h"
#include "window_list.h"
#include "x11_window.h"
#include "xlib_library.h"

class X11WindowSystem final : public WindowSystem
{
public:
    // Connects to the display named by DISPLAY; throws EPlatformError when it cannot.
    X11WindowSystem();
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) override;
    TimePoint Now() const override { return Clock::now(); }
    std::optional<WindowEvent> NextEvent(TimePoint deadline) override;

private:
    // Hands the event to the window it concerns, or takes it itself when it concerns the
    // display.
    void Route(const XEvent& event);
    // The scale the session asks for now: GDK_SCALE, else Xft.dpi in the root window's
    // resources (RESOURCE_MANAGER), which a desktop rewrites when its scaling changes.
    DisplayScale SessionScale();
    // The desktop changed its resources: at a new scale, every window takes it.
    void ResourcesChanged();
    void Close();

    X11Connection connection_;
    // The events for the loop, and what failed in Xlib's error handlers: a lost connection,
    // or the first request the display refused (errors arrive after the request that caused
    // them).
    EventQueue events_;
    DisplayScale scale_;
    WindowList<X11Window> windows_;
    X11Host host_{events_, windows_, connection_, scale_};
};
