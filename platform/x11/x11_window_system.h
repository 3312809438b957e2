// The desktop window system on X11, through Xlib: windows painted in software into an
// image of their own and presented rectangle by rectangle (over MIT-SHM where the server
// offers it on a local connection), and a loop that sleeps in one poll of the display
// connection until the next event, stop signal or deadline, on the program's one thread.
#pragma once

#include "../event_queue.h"
#include "x11_xlib.h"

#include <string>
#include <vector>

class X11Window;

// The atoms the windows use, fetched in one round trip.
struct X11Atoms
{
    Atom WM_PROTOCOLS, WM_DELETE_WINDOW, WM_CLIENT_MACHINE, UTF8_STRING, _NET_WM_NAME, _NET_WM_ICON,
        _NET_WM_PID, _NET_WM_PING, _NET_WM_STATE, _NET_WM_STATE_HIDDEN;
};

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
    friend class X11Window;
    // The events for the loop, and what failed in Xlib's error handlers: a lost connection,
    // or the first request the display refused (errors arrive after the request that caused
    // them).
    const EventQueue& Events() const { return events_; }
    std::optional<WindowEvent> Translate(const XEvent& event);
    // The scale the session asks for now: GDK_SCALE, else Xft.dpi in the root window's
    // resources (RESOURCE_MANAGER), which a desktop rewrites when its scaling changes.
    TScale SessionScale();
    // The desktop changed its resources: at a new scale, every window takes it.
    std::optional<WindowEvent> ResourcesChanged();
    void Close();

    Display* display_;
    ::Window root_ = 0;
    EventQueue events_;
    X11Atoms atoms_{};
    Visual* visual_ = nullptr; // 24-bit true colour, 0x00RRGGBB
    int depth_ = 0;
    Colormap colormap_ = 0; // made for the visual when it is not the screen's own
    TScale scale_;
    bool shared_ = false; // the server has MIT-SHM
    int completion_ = -1; // the type of its completion events
    std::vector<X11Window*> windows_;
};
