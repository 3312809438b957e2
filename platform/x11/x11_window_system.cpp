#include "x11_window_system.h"

#include "../desktop.h"
#include "../posix/stop_signals.h"
#include "../report.h"
#include "../scale.h"
#include "x11_window.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// The first request the display refused. Errors arrive after the request that caused
// them; the loop reports the first as a failure of the window system.
std::string protocolError;

// Xlib calls this when the connection breaks, and ends the process when it returns: the
// display is gone and cannot be had back, so one line says so.
extern "C" int OnConnectionLost(Display* display)
{
    ReportFailure(std::string("lost the connection to the display ") + DisplayString(display));
    _exit(1);
}

extern "C" int OnProtocolError(Display* display, XErrorEvent* error)
{
    if (protocolError.empty()) {
        char text[160] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        protocolError = "the display refused a request (" + std::to_string(error->request_code) +
                        "." + std::to_string(error->minor_code) + "): " + text;
    }
    return 0;
}

bool IsRgb(const Visual* visual, int depth)
{
    return depth == 24 && visual->c_class == TrueColor && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
}

} // namespace

X11WindowSystem::X11WindowSystem() : display_(XOpenDisplay(nullptr))
{
    if (!display_) {
        const char* name = std::getenv("DISPLAY");
        throw EPlatformError("cannot connect to the X display \"" + std::string(name ? name : "") +
                             "\"");
    }
    XSetIOErrorHandler(OnConnectionLost);
    XSetErrorHandler(OnProtocolError);
    protocolError.clear();

    const char* names[] = {"WM_PROTOCOLS",        "WM_DELETE_WINDOW", "WM_CLIENT_MACHINE",
                           "UTF8_STRING",         "_NET_WM_NAME",     "_NET_WM_ICON",
                           "_NET_WM_PID",         "_NET_WM_PING",     "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN"};
    Atom atoms[std::size(names)] = {};
    XInternAtoms(display_, const_cast<char**>(names), int(std::size(names)), False, atoms);
    atoms_ = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],
              atoms[5], atoms[6], atoms[7], atoms[8], atoms[9]};

    // Pixels go to the server as the bitmaps hold them: 0x00RRGGBB in 32 bits.
    const int screen = DefaultScreen(display_);
    visual_ = DefaultVisual(display_, screen);
    depth_ = DefaultDepth(display_, screen);
    if (!IsRgb(visual_, depth_)) {
        XVisualInfo info{};
        if (!XMatchVisualInfo(display_, screen, 24, TrueColor, &info) ||
            !IsRgb(info.visual, info.depth)) {
            XCloseDisplay(display_);
            throw EPlatformError("the display has no 24-bit true-colour visual");
        }
        visual_ = info.visual;
        depth_ = info.depth;
        colormap_ = XCreateColormap(display_, RootWindow(display_, screen), visual_, AllocNone);
    }

    shared_ = XShmQueryExtension(display_);
    if (shared_)
        completion_ = XShmGetEventBase(display_) + ShmCompletion;
    scale_ = ScaleOfX11Session(XResourceManagerString(display_));
    posix::CatchStopSignals();
}

X11WindowSystem::~X11WindowSystem()
{
    XCloseDisplay(display_);
}

const std::string& X11WindowSystem::Failure() const
{
    return protocolError;
}

std::unique_ptr<NativeWindow> X11WindowSystem::CreateWindow(const WindowDesc& desc)
{
    return std::make_unique<X11Window>(*this, desc);
}

std::optional<WindowEvent> X11WindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        if (posix::StopRequested())
            return WindowEvent::Close;
        // What Xlib has queued or can read at once, after sending what it holds.
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (const auto translated = Translate(event))
                return translated;
        }
        if (!protocolError.empty())
            throw EPlatformError(protocolError);
        const TimePoint now = Now();
        if (deadline <= now)
            return std::nullopt;
        // Sleep until the display has something to say, a stop signal arrives or the
        // deadline passes, to the nanosecond.
        posix::WaitForInput(ConnectionNumber(display_),
                            deadline == TimePoint::max()
                                ? std::chrono::nanoseconds(-1)
                                : std::chrono::nanoseconds(deadline - now));
        // At the deadline the loop's next turn looks at the connection anyway: reading it
        // here as well would only cost a system call.
        if (Now() >= deadline && !posix::StopRequested())
            return std::nullopt;
    }
}

std::optional<WindowEvent> X11WindowSystem::Translate(const XEvent& event)
{
    if (event.type == completion_) {
        for (X11Window* window : windows_)
            if (window->image_.Completes(event))
                break;
        return std::nullopt;
    }
    for (X11Window* window : windows_)
        if (window->Id() == event.xany.window)
            return window->Handle(event);
    return std::nullopt;
}

std::unique_ptr<WindowSystem> OpenX11Desktop()
{
    LoadXlib();
    return std::make_unique<X11WindowSystem>();
}
