// The whole program on the headless window system, for runs of many ticks.
#pragma once

#include "Unit1.h"
#include "headless_window_system.h"

#include <functional>

// Runs the program for `ticks` ticks of its timer and closes its window just after the last.
// `onTick(n, windows)` runs inside the n-th tick (n from 1), before the figures move; it may
// end the run with Application.Terminate(). Returns the program's exit code.
int RunHeadless(long ticks, const std::function<void(long, HeadlessWindowSystem&)>& onTick);
