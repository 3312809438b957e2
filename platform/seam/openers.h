// The opener of each backend's window system. Each backend built in defines its own; the
// desktop (desktop.h) chooses among them from the session. An opener throws EPlatformError
// when its display cannot be reached.
#pragma once

#include "window_system.h"

#include <memory>

std::unique_ptr<WindowSystem> OpenWaylandDesktop(); // wayland/
std::unique_ptr<WindowSystem> OpenX11Desktop();     // x11/
std::unique_ptr<WindowSystem> OpenWin32Desktop();   // win32/
std::unique_ptr<WindowSystem> OpenSdlDesktop();     // sdl/, for systems with none of the above
std::unique_ptr<WindowSystem> OpenWebDesktop();     // web/, the page in a browser

// A program with a window on Windows has no console: its failures and the answers to its
// options are shown in message boxes (report.h). The desktop puts them in place first.
void UseWin32Reports(); // win32/
