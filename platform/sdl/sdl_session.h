// What the SDL backend needs from the session around SDL: which video driver to use, the
// display connection's loss, the scale and the connection to wait on.
#pragma once

#include "scale.h"

#include <string>

struct SDL_Window;
class EventQueue;

namespace sdl {

// Readies the process for SDL's video subsystem: chooses the video drivers the session
// offers (throws EPlatformError when it offers none), switches off SDL's session-bus
// connection, and makes SIGINT, SIGTERM and SIGHUP requests to stop (until SDL has opened
// the display they end the process at once).
void PrepareSession();

// After SDL has opened the display: a lost X connection is kept in `events` for the loop,
// which ends the run with one line and exit code 1 (the connection cannot be recovered, and
// Xlib would otherwise print its own report and end the process).
void WatchDisplayConnection(EventQueue* events);

// Once a window gives the X display: Xlib's calls return, failing, when the connection
// breaks, instead of ending the process.
void WatchWindowConnection(SDL_Window* window);

// The scale at which the desktop shows the window's pixels: on X11 GDK_SCALE where the
// session sets it, else the X resources' Xft.dpi; elsewhere 1, the window system scaling the
// window itself.
DisplayScale ScaleOf(SDL_Window* window);

// What failed, and SDL's reason.
std::string Failure(const std::string& what);

// The descriptor of the window's display connection, or -1 where the window system has
// none to wait on (then SDL's own wait is used).
int ConnectionOf(SDL_Window* window);

} // namespace sdl
