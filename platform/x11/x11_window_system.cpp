#include "x11_window_system.h"

#include "openers.h"
#include "scale.h"
#include "stop_request.h"
#include "stop_signals.h"
#include "x11_window.h"

#include <cstdlib>
#include <sys/socket.h>

namespace {

// The server can read this process's memory only through a local connection: over TCP a
// shared-memory id names a segment on the server's machine, which may exist and be another's.
bool IsLocal(int connection)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    return getsockname(connection, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
           address.ss_family == AF_UNIX;
}

} // namespace

X11WindowSystem::X11WindowSystem()
{
    // XOpenDisplay waits for the server's answer however long it takes: a stop signal ends
    // the process meanwhile.
    posix::CatchStopSignals();
    connection_.display = XOpenDisplay(nullptr);
    if (!connection_.display) {
        const char* name = std::getenv("DISPLAY");
        throw EPlatformError("cannot connect to the X display \"" + std::string(name ? name : "") +
                             "\"");
    }
    SendXlibErrorsTo(&events_, connection_.display);

    const char* names[] = {"WM_PROTOCOLS",        "WM_DELETE_WINDOW", "WM_CLIENT_MACHINE",
                           "UTF8_STRING",         "_NET_WM_NAME",     "_NET_WM_ICON",
                           "_NET_WM_PID",         "_NET_WM_PING",     "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN"};
    Atom atoms[std::size(names)] = {};
    XInternAtoms(connection_.display, const_cast<char**>(names), int(std::size(names)), False,
                 atoms);
    connection_.atoms = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],
                         atoms[5], atoms[6], atoms[7], atoms[8], atoms[9]};

    const int screen = DefaultScreen(connection_.display);
    try {
        connection_.visual = ChooseVisual(connection_.display, screen);
    } catch (...) {
        Close();
        throw;
    }

    connection_.shared =
        IsLocal(ConnectionNumber(connection_.display)) && XShmQueryExtension(connection_.display);
    if (connection_.shared)
        connection_.completion = XShmGetEventBase(connection_.display) + ShmCompletion;
    // The resources are watched from before they are read, so that no change is missed.
    connection_.root = RootWindow(connection_.display, screen);
    XSelectInput(connection_.display, connection_.root, PropertyChangeMask);
    scale_ = SessionScale();
    if (events_.Failed()) {
        Close();
        events_.ThrowIfFailed();
    }
    posix::CutOnStop(ConnectionNumber(connection_.display));
}

// A stop signal during the close still cuts the connection, should the display not answer.
X11WindowSystem::~X11WindowSystem()
{
    Close();
    posix::CutOnStop(-1);
}

void X11WindowSystem::Close()
{
    if (connection_.visual.colormap)
        XFreeColormap(connection_.display, connection_.visual.colormap);
    XCloseDisplay(connection_.display);
    SendXlibErrorsTo(nullptr, nullptr);
}

DisplayScale X11WindowSystem::SessionScale()
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string resources;
    if (XGetWindowProperty(connection_.display, connection_.root, XA_RESOURCE_MANAGER, 0,
                           100'000'000, False, XA_STRING, &type, &format, &count, &left,
                           &data) == Success &&
        data) {
        if (type == XA_STRING && format == 8)
            resources.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return ScaleOfX11Session(resources.c_str());
}

// A window at a new scale keeps its size in the layout's pixels: the forms draw it again at
// the new scale on the Repaint it posts.
void X11WindowSystem::ResourcesChanged()
{
    const DisplayScale scale = SessionScale();
    if (scale == scale_)
        return;
    scale_ = scale;
    for (X11Window* window : windows_)
        window->Rescale(scale);
}

std::unique_ptr<NativeWindow> X11WindowSystem::CreateWindow(const WindowDesc& desc)
{
    return std::make_unique<X11Window>(desc, host_);
}

std::optional<WindowEvent> X11WindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        if (StopRequested())
            return WindowEvent::Close;
        // What Xlib has queued or can read at once, after sending what it holds.
        while (XPending(connection_.display)) {
            XEvent event;
            XNextEvent(connection_.display, &event);
            Route(event);
        }
        if (auto event = events_.Take())
            return event;
        if (deadline <= Now())
            return std::nullopt;
        // Sleep until the display has something to say, a stop signal arrives or the
        // deadline passes, to the nanosecond.
        pollfd connection{ConnectionNumber(connection_.display), POLLIN, 0};
        posix::Wait({&connection, 1}, deadline);
        // At the deadline the loop's next turn looks at the connection anyway: reading it
        // here as well would only cost a system call.
        if (Now() >= deadline && !StopRequested())
            return std::nullopt;
    }
}

void X11WindowSystem::Route(const XEvent& event)
{
    if (event.type == connection_.completion) {
        for (X11Window* window : windows_)
            if (window->Completes(event))
                break;
        return;
    }
    if (event.xany.window == connection_.root) {
        if (event.type == PropertyNotify && event.xproperty.atom == XA_RESOURCE_MANAGER)
            ResourcesChanged();
        return;
    }
    for (X11Window* window : windows_)
        if (window->Id() == event.xany.window) {
            window->Handle(event);
            return;
        }
}

std::unique_ptr<WindowSystem> OpenX11Desktop()
{
    LoadXlib();
    try {
        return std::make_unique<X11WindowSystem>();
    } catch (...) {
        UnloadXlib();
        throw;
    }
}
