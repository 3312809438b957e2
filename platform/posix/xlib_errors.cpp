/*
 * Carries what Xlib reports through its callbacks into the queue registered last.
 * KeepXlibFailuresIn sets the two shared pointers that the handlers read; while the queue pointer
 * is null, a report is dropped and the handler just returns.
 */
#include "xlib_errors.h"

#include "lost_connection.h"

#include <string>

namespace posix {
namespace {

EventQueue* failures = nullptr;
XlibErrorText textOf = nullptr;

} // namespace

void KeepXlibFailuresIn(EventQueue* events, XlibErrorText errorText)
{
    failures = events;
    textOf = errorText;
}

extern "C" int OnXlibConnectionLost(Display* display)
{
    if (failures)
        failures->Catch([&] { failures->Fail(LostConnection(DisplayString(display))); });
    return 0;
}

extern "C" void GoOnAfterXlibConnectionLost(Display*, void*) {}

extern "C" int OnXlibProtocolError(Display* display, XErrorEvent* error)
{
    // Fail keeps only the first failure, so once one is held the text is not even fetched.
    if (failures && !failures->Failed()) {
        failures->Catch([&] {
            char text[160] = {};
            textOf(display, error->error_code, text, sizeof text);
            failures->Fail("the display refused a request (" + std::to_string(error->request_code) +
                           "." + std::to_string(error->minor_code) + "): " + text);
        });
    }
    return 0;
}

} // namespace posix
