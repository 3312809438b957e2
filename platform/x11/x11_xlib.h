// Xlib's headers for the X11 backend, always after the platform's seam: X.h defines
// Expose, an X event type, as a macro, so the platform's event of that name is given
// another one first.
#pragma once

#include "../window_system.h"

inline constexpr WindowEvent kRepaint = WindowEvent::Expose;

// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
// clang-format on
