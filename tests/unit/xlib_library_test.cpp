// Xlib's error handlers, on a stand-in for Xlib that calls them from a C frame as Xlib does:
// they keep the first failure, the cause, and what their own work throws stays in the event
// queue instead of unwinding through Xlib.

// GoogleTest before Xlib's headers, whose macros (None) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "xlib_library.h"
// clang-format on

#include "c_callback.h"
#include "event_queue.h"
#include "failure_of.h"
#include "stand_in.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

namespace {

// The handlers the backend gave the stand-in, and how the stand-in names an error.
XErrorHandler protocolError = nullptr;
XIOErrorHandler connectionLost = nullptr;
bool textFails = false;

XErrorHandler TakeErrorHandler(XErrorHandler handler)
{
    protocolError = handler;
    return nullptr;
}

XIOErrorHandler TakeIOErrorHandler(XIOErrorHandler handler)
{
    connectionLost = handler;
    return nullptr;
}

void TakeIOErrorExitHandler(Display*, XIOErrorExitHandler, void*) {}

int ErrorText(Display*, int, char* text, int size)
{
    if (textFails)
        throw std::bad_alloc(); // the handler's work runs out of memory
    std::strncpy(text, "BadWindow (invalid Window parameter)", std::size_t(size) - 1);
    return 0;
}

// Calls the handlers from a C frame, which an exception cannot unwind through.
struct Calls
{
    Display* display;
    XErrorEvent error;
    bool lose; // then the connection breaks
};

void CallHandlersFromC(Calls& calls)
{
    CallBackFromC(
        [](void* data) {
            auto& c = *static_cast<Calls*>(data);
            protocolError(c.display, &c.error);
            if (c.lose)
                connectionLost(c.display);
        },
        &calls);
}

TEST(XlibErrors, TheHandlersKeepTheCauseAndNothingUnwindsThroughXlib)
{
    const StandIn standIn(xlib);
    xlib.XSetErrorHandler_ = TakeErrorHandler;
    xlib.XSetIOErrorHandler_ = TakeIOErrorHandler;
    xlib.XSetIOErrorExitHandler_ = TakeIOErrorExitHandler;
    xlib.XGetErrorText_ = ErrorText;
    std::remove_pointer_t<_XPrivDisplay> display{};
    display.display_name = const_cast<char*>(":9");

    const struct
    {
        bool textFails, lose;
        const char* failure;
    } cases[] = {
        {false, false, "the display refused a request (4.0): BadWindow (invalid Window parameter)"},
        {false, true, "the display refused a request (4.0): BadWindow (invalid Window parameter)"},
        {true, true, "std::bad_alloc"},
    };
    for (const auto& c : cases) {
        EventQueue events;
        SendXlibErrorsTo(&events, reinterpret_cast<Display*>(&display));
        textFails = c.textFails;
        Calls calls{reinterpret_cast<Display*>(&display), {}, c.lose};
        calls.error.error_code = BadWindow;
        calls.error.request_code = 4; // DestroyWindow
        CallHandlersFromC(calls);
        SendXlibErrorsTo(nullptr, nullptr);
        EXPECT_EQ(FailureOf([&] { events.Take(); }), c.failure)
            << (c.textFails ? "the handler's work failed" : "") << (c.lose ? ", then lost" : "");
    }
}

} // namespace
