// The X11 window's painting, on a stand-in for Xlib that keeps the requests it is given and
// carries them out on a picture of the window only when the test says the server gets to
// them, as a server reads a shared segment after the put that names it: Draw is done with the
// bitmap when it returns, and the requests paint in the order of the calls.

// GoogleTest before Xlib's headers, whose macros (None) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "x11_window.h"
// clang-format on

#include "picture.h"
#include "stand_in.h"
#include "stand_in_image.h"

#include <cstdlib>
#include <functional>
#include <sys/shm.h>
#include <type_traits>
#include <vector>

namespace {

// What the server has been asked and not yet done, and the window's picture on it.
struct Server
{
    std::vector<std::function<void(TBitmap&)>> requests;
    unsigned long foreground = 0;
} server;

int gcStandIn;

XImage* ShmCreateImage(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned width,
                       unsigned height)
{
    return NewStandInImage(width, height);
}

Bool ShmAttach(Display* display, XShmSegmentInfo*)
{
    ++reinterpret_cast<_XPrivDisplay>(display)->request;
    return True;
}

Bool ShmDetach(Display*, XShmSegmentInfo*)
{
    return True;
}

int Sync(Display*, Bool)
{
    return 1;
}

XErrorHandler SetErrorHandler(XErrorHandler)
{
    return nullptr;
}

::Window CreateWindow(Display*, ::Window, int, int, unsigned, unsigned, unsigned, int, unsigned,
                      Visual*, unsigned long, XSetWindowAttributes*)
{
    return 1;
}

GC CreateGC(Display*, Drawable, unsigned long, XGCValues*)
{
    return reinterpret_cast<GC>(&gcStandIn);
}

int ChangeProperty(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int)
{
    return 1;
}

int SetClassHint(Display*, ::Window, XClassHint*)
{
    return 1;
}

void SetWMNormalHints(Display*, ::Window, XSizeHints*) {}

int SetWMHints(Display*, ::Window, XWMHints*)
{
    return 1;
}

int FreeGC(Display*, GC)
{
    return 1;
}

int DestroyWindow(Display*, ::Window)
{
    return 1;
}

int SetForeground(Display*, GC, unsigned long pixel)
{
    server.foreground = pixel;
    return 1;
}

// The display's pixels are 0x00RRGGBB, the palette's own.
int FillRectangle(Display*, Drawable, GC, int x, int y, unsigned width, unsigned height)
{
    server.requests.push_back([=, pixel = Pixel(server.foreground)](TBitmap& screen) {
        screen.Fill({x, y, x + int(width), y + int(height)}, pixel);
    });
    return 1;
}

// The server reads the segment when it gets to the request, not when it is sent.
Bool ShmPutImage(Display*, Drawable, GC, XImage* image, int sx, int sy, int dx, int dy,
                 unsigned width, unsigned height, Bool)
{
    server.requests.push_back([=](TBitmap& screen) {
        for (int y = 0; y < int(height); ++y)
            for (int x = 0; x < int(width); ++x) {
                Pixel p{};
                std::memcpy(&p, image->data + (sy + y) * image->bytes_per_line + 4 * (sx + x), 4);
                screen.Set(dx + x, dy + y, screen.IndexOf(p));
            }
    });
    return True;
}

TEST(X11Window, DrawIsDoneWithTheBitmapWhenItReturnsAndRequestsPaintInOrder)
{
    const StandIn<XlibFunctions> standIn(xlib);
    xlib.XShmCreateImage_ = ShmCreateImage;
    xlib.XShmAttach_ = ShmAttach;
    xlib.XShmDetach_ = ShmDetach;
    xlib.XSync_ = Sync;
    xlib.XSetErrorHandler_ = SetErrorHandler;
    xlib.XCreateWindow_ = CreateWindow;
    xlib.XCreateGC_ = CreateGC;
    xlib.XChangeProperty_ = ChangeProperty;
    xlib.XSetClassHint_ = SetClassHint;
    xlib.XSetWMNormalHints_ = SetWMNormalHints;
    xlib.XSetWMHints_ = SetWMHints;
    xlib.XFreeGC_ = FreeGC;
    xlib.XDestroyWindow_ = DestroyWindow;
    xlib.XSetForeground_ = SetForeground;
    xlib.XFillRectangle_ = FillRectangle;
    xlib.XShmPutImage_ = ShmPutImage;
    std::remove_pointer_t<_XPrivDisplay> display{};
    Screen screen{};
    display.screens = &screen;

    X11Connection connection;
    connection.display = reinterpret_cast<Display*>(&display);
    connection.visual.depth = 24;
    connection.shared = true;
    connection.completion = 99;

    // Each case paints, then the picture drawn from changes (as the forms' next tick changes
    // it), then the window presents, and only then does the server get to the requests.
    const struct
    {
        const char* name;
        std::function<void(X11Window&, const TBitmap&)> paint;
        const char* screen;
    } cases[] = {
        {"a fill of the whole window, then the picture drawn over it",
         [](X11Window& w, const TBitmap& b) {
             w.Fill({0, 0, 8, 4}, clWhite);
             w.Draw(b, {0, 0, 4, 2}, 3, 1);
         },
         R"(
            ........
            ...R.G..
            ....B...
            ........
         )"},
        {"the picture drawn, then a fill over part of it",
         [](X11Window& w, const TBitmap& b) {
             w.Fill({0, 0, 8, 4}, clBlack);
             w.Draw(b, {0, 0, 4, 2}, 0, 0);
             w.Fill({1, 0, 3, 3}, clGreen);
         },
         R"(
            RGG.KKKK
            .GG.KKKK
            KGGKKKKK
            KKKKKKKK
         )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server = Server{};
        EventQueue events;
        WindowList<X11Window> windows;
        const DisplayScale scale;
        X11Host host{events, windows, connection, scale};
        X11Window window({"Formatanc", 0, 0, /*ClientWidth=*/8, /*ClientHeight=*/4}, host);
        TBitmap picture = FromPicture(R"(
            R.G.
            .B..
        )");
        c.paint(window, picture);
        picture = FromPicture(R"(
            KKKK
            KKKK
        )");
        window.Present();
        TBitmap shown(8, 4, clBlack);
        for (const auto& request : server.requests)
            request(shown);
        EXPECT_TRUE(IsPicture(shown, c.screen));
    }
}

} // namespace
