/*
 * Keeps the Xlib function table, loaded and unloaded through one LibraryTable, and points Xlib's
 * error handlers at an event queue.
 */
#include "xlib_library.h"

#include "shared_library.h"
#include "xlib_errors.h"

XlibFunctions xlib;

namespace {

posix::LibraryTable<XlibFunctions> library(xlib);

} // namespace

void LoadXlib()
{
    library.Load();
}

void UnloadXlib()
{
    library.Unload();
}

void SendXlibErrorsTo(EventQueue* events, Display* display)
{
    posix::KeepXlibFailuresIn(events, XGetErrorText);
    // Without a queue, handlers set earlier stay installed.
    if (!events)
        return;
    XSetIOErrorHandler(posix::OnXlibConnectionLost);
    XSetIOErrorExitHandler(display, posix::GoOnAfterXlibConnectionLost, nullptr);
    XSetErrorHandler(posix::OnXlibProtocolError);
}
