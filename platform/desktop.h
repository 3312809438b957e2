// The desktop a program runs on: the window system is chosen from the session the program
// finds, never from a setting of its own. Each backend built in defines its opener; an
// opener throws EPlatformError when its display cannot be reached.
#pragma once

#include "window_system.h"

#include <memory>

// The session's window system: on Windows its own, in a browser the page; elsewhere Wayland
// where WAYLAND_DISPLAY is set and answers, else X11 where DISPLAY is set. Throws
// EPlatformError, with one line saying why, when none can be reached.
std::unique_ptr<WindowSystem> OpenDesktop();

std::unique_ptr<WindowSystem> OpenWaylandDesktop(); // wayland/
std::unique_ptr<WindowSystem> OpenX11Desktop();     // x11/
std::unique_ptr<WindowSystem> OpenWin32Desktop();   // win32/
std::unique_ptr<WindowSystem> OpenSdlDesktop();     // sdl/, for systems with none of the above
std::unique_ptr<WindowSystem> OpenWebDesktop();     // web/, the page in a browser
