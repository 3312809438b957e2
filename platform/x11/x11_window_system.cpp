#include "x11_window_system.h"

#include "../desktop.h"
#include "../ending.h"
#include "../posix/stop_signals.h"
#include "../scale.h"
#include "x11_window.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <vector>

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

const char* ClassName(int c_class)
{
    switch (c_class) {
    case StaticGray:
        return "StaticGray";
    case GrayScale:
        return "GrayScale";
    case StaticColor:
        return "StaticColor";
    case PseudoColor:
        return "PseudoColor";
    case TrueColor:
        return "TrueColor";
    case DirectColor:
        return "DirectColor";
    default:
        return "unknown";
    }
}

// The colours the forms and the figures paint: the form's face, the picture's white and the
// figures' red, green and blue.
constexpr TColor kColours[] = {clBtnFace, clWhite, clRed, clGreen, clBlue};

// A colour of 0x00RRGGBB as X's 16-bit channels.
XColor XColorOf(Pixel colour)
{
    XColor c{};
    c.red = std::uint16_t((colour >> 16 & 0xFF) * 0x101);
    c.green = std::uint16_t((colour >> 8 & 0xFF) * 0x101);
    c.blue = std::uint16_t((colour & 0xFF) * 0x101);
    c.flags = DoRed | DoGreen | DoBlue;
    return c;
}

Pixel PixelOfXColor(const XColor& c)
{
    return Pixel(c.red >> 8) << 16 | Pixel(c.green >> 8) << 8 | Pixel(c.blue >> 8);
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
        ChooseVisual(screen);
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
    if (connection_.colormap)
        XFreeColormap(connection_.display, connection_.colormap);
    XCloseDisplay(connection_.display);
    SendXlibErrorsTo(nullptr, nullptr);
}

// The default visual wherever it can show the colours. Direct colour shows them through a
// colormap of its own: a true-colour visual of the same depth where the server has one,
// else the direct one's own colormap with each channel a straight ramp.
void X11WindowSystem::ChooseVisual(int screen)
{
    Display* display = connection_.display;
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    connection_.visual = visual;
    connection_.depth = depth;
    X11PixelFormat& format = connection_.format;
    format.msbFirst = ImageByteOrder(display) == MSBFirst;
    int count = 0;
    format.bitsPerPixel = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth)
                format.bitsPerPixel = formats[i].bits_per_pixel;
        XFree(formats);
    }
    const auto refuse = [&](const std::string& why) {
        throw EPlatformError("the display's visual (" + std::string(ClassName(visual->c_class)) +
                             ", depth " + std::to_string(depth) + ") " + why);
    };
    if (depth < 4 || visual->c_class == StaticGray)
        refuse("cannot show colours");
    const int bits = format.bitsPerPixel;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        refuse("has images of " + std::to_string(bits) + " bits a pixel");

    const ::Window root = RootWindow(display, screen);
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        if (visual->c_class == DirectColor) {
            XVisualInfo info{};
            if (XMatchVisualInfo(display, screen, depth, TrueColor, &info)) {
                connection_.visual = visual = info.visual;
                connection_.colormap = XCreateColormap(display, root, visual, AllocNone);
            } else {
                connection_.colormap = XCreateColormap(display, root, visual, AllocAll);
                StoreRamps(visual);
            }
        }
        format.redMask = visual->red_mask;
        format.greenMask = visual->green_mask;
        format.blueMask = visual->blue_mask;
        return;
    }
    // Pseudo colour, static colour, grey scale: the colours' entries in the default map.
    format.redMask = format.greenMask = format.blueMask = 0;
    const Colormap map = DefaultColormap(display, screen);
    std::vector<XColor> cells; // the map's entries, read once when one is needed
    for (const TColor colour : kColours) {
        const Pixel rgb = PixelOf(colour);
        XColor c = XColorOf(rgb);
        if (XAllocColor(display, map, &c)) {
            format.entries.emplace_back(rgb, c.pixel);
            continue;
        }
        // A full map: the nearest entry it has.
        if (cells.empty()) {
            cells.resize(std::size_t(visual->map_entries));
            for (std::size_t i = 0; i < cells.size(); ++i)
                cells[i].pixel = i;
            XQueryColors(display, map, cells.data(), int(cells.size()));
        }
        X11PixelFormat nearest;
        nearest.redMask = nearest.greenMask = nearest.blueMask = 0;
        for (const XColor& cell : cells)
            nearest.entries.emplace_back(PixelOfXColor(cell), cell.pixel);
        format.entries.emplace_back(rgb, nearest.ValueOf(rgb));
    }
}

// Each channel's entries of a direct-colour map, value for value: the pixels then hold the
// channels as a true-colour visual's do.
void X11WindowSystem::StoreRamps(const Visual* visual)
{
    const unsigned long masks[] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    unsigned long top[3], most = 0;
    int shift[3];
    for (int i = 0; i < 3; ++i) {
        shift[i] = std::countr_zero(masks[i]);
        top[i] = masks[i] >> shift[i];
        most = std::max(most, top[i]);
    }
    std::vector<XColor> ramps(most + 1);
    for (unsigned long v = 0; v <= most; ++v) {
        XColor& c = ramps[v];
        unsigned short* channels[] = {&c.red, &c.green, &c.blue};
        for (int i = 0; i < 3; ++i) {
            const unsigned long level = std::min(v, top[i]);
            c.pixel |= level << shift[i];
            *channels[i] = std::uint16_t(level * 0xFFFF / top[i]);
        }
        c.flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(connection_.display, connection_.colormap, ramps.data(), int(ramps.size()));
}

TScale X11WindowSystem::SessionScale()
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
// the new scale on the Expose.
std::optional<WindowEvent> X11WindowSystem::ResourcesChanged()
{
    const TScale scale = SessionScale();
    if (scale == scale_)
        return std::nullopt;
    scale_ = scale;
    for (X11Window* window : windows_)
        window->Rescale(scale);
    return kRepaint;
}

std::unique_ptr<NativeWindow> X11WindowSystem::CreateWindow(const WindowDesc& desc)
{
    return std::make_unique<X11Window>(connection_, events_, windows_, scale_, desc);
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
            if (const auto translated = Translate(event))
                events_.Post(*translated);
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

std::optional<WindowEvent> X11WindowSystem::Translate(const XEvent& event)
{
    if (event.type == connection_.completion) {
        for (X11Window* window : windows_)
            if (window->Completes(event))
                break;
        return std::nullopt;
    }
    if (event.xany.window == connection_.root) {
        if (event.type == PropertyNotify && event.xproperty.atom == XA_RESOURCE_MANAGER)
            return ResourcesChanged();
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
    try {
        return std::make_unique<X11WindowSystem>();
    } catch (...) {
        UnloadXlib();
        throw;
    }
}
