// The desktop a program runs on: the window system is chosen from the session the program
// finds, never from a setting of its own, among the backends built in (openers.h).
#pragma once

#include "openers.h"
#include "window_system.h"

#include <memory>

// The session's window system: on Windows its own, in a browser the page; elsewhere Wayland
// where WAYLAND_DISPLAY is set and answers, else X11 where DISPLAY is set. Throws
// EPlatformError, with one line saying why, when none can be reached.
std::unique_ptr<WindowSystem> OpenDesktop();
