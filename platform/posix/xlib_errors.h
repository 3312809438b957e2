// Xlib's handlers of a lost connection and of a refused request, for the backends on an X
// display: x11/, which reaches libX11 through its table, and sdl/ in an X11 session. Each
// installs them with its own Xlib. Xlib's handlers are the process's and have no data of
// their own: what they hear goes to the queue given last. The first request the display
// refuses is kept (errors arrive after the request that caused them), and so is a lost
// connection: with GoOnAfterXlibConnectionLost as the exit handler Xlib's calls then return,
// failing at once, instead of ending the process, and the loop ends the run with the kept
// failure. Every handler runs its work through the queue's Catch.
#pragma once

#include "event_queue.h"

#include <X11/Xlib.h>

namespace posix {

// XGetErrorText as the backend reaches it, spelt out: in x11/ the name is its table's pointer.
using XlibErrorText = int (*)(Display*, int code, char* text, int size);

// From now on the handlers keep what they hear in `events`, until this is called with none;
// a refused request is named by `errorText`.
void KeepXlibFailuresIn(EventQueue* events, XlibErrorText errorText);

// An XIOErrorHandler: the connection is lost, and cannot be had back.
extern "C" int OnXlibConnectionLost(Display* display);
// An XIOErrorExitHandler that returns instead of ending the process.
extern "C" void GoOnAfterXlibConnectionLost(Display* display, void* data);
// An XErrorHandler: the display refused a request.
extern "C" int OnXlibProtocolError(Display* display, XErrorEvent* error);

} // namespace posix
