#include "xlib_library.h"

#include "event_queue.h"
#include "lost_connection.h"
#include "shared_library.h"

#include <optional>
#include <string>

XlibFunctions xlib;

namespace {

std::optional<posix::SharedLibrary> x11, xext;

// Where the handlers keep what failed.
EventQueue* failures = nullptr;

// Xlib calls this when the connection breaks: the display is gone and cannot be had back.
extern "C" int OnConnectionLost(Display* display)
{
    if (failures)
        failures->Catch([&] { failures->Fail(LostConnection(DisplayString(display))); });
    return 0;
}

// The exit handler returns instead of ending the process.
extern "C" void GoOnAfterConnectionLost(Display*, void*) {}

extern "C" int OnProtocolError(Display* display, XErrorEvent* error)
{
    if (failures && !failures->Failed()) {
        failures->Catch([&] {
            char text[160] = {};
            XGetErrorText(display, error->error_code, text, sizeof text);
            failures->Fail("the display refused a request (" + std::to_string(error->request_code) +
                           "." + std::to_string(error->minor_code) + "): " + text);
        });
    }
    return 0;
}

} // namespace

void LoadXlib()
{
    if (x11)
        return;
    try {
        x11.emplace("libX11.so.6");
        xext.emplace("libXext.so.6");
        XlibFunctions table;
#define FORMATANC_X11_RESOLVE(name) x11->Resolve(#name, table.name##_);
#define FORMATANC_XEXT_RESOLVE(name) xext->Resolve(#name, table.name##_);
        FORMATANC_X11_FUNCTIONS(FORMATANC_X11_RESOLVE)
        FORMATANC_XEXT_FUNCTIONS(FORMATANC_XEXT_RESOLVE)
#undef FORMATANC_X11_RESOLVE
#undef FORMATANC_XEXT_RESOLVE
        xlib = table;
    } catch (...) {
        UnloadXlib();
        throw;
    }
}

void UnloadXlib()
{
    xlib = {};
    xext.reset();
    x11.reset();
}

void SendXlibErrorsTo(EventQueue* events, Display* display)
{
    failures = events;
    if (!events)
        return;
    XSetIOErrorHandler(OnConnectionLost);
    XSetIOErrorExitHandler(display, GoOnAfterConnectionLost, nullptr);
    XSetErrorHandler(OnProtocolError);
}
