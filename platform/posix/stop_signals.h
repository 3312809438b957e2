// The signals that ask a desktop program to stop (SIGINT, SIGTERM, SIGHUP), and the one wait
// of the POSIX backends' loops, which such a signal cuts short.
#pragma once

#include "window_system.h"

#include <poll.h>
#include <span>

namespace posix {

// Makes SIGINT, SIGTERM and SIGHUP requests to stop (stop_request.h); a signal the parent chose to
// ignore stays ignored. Until CutOnStop is called a backend is still connecting and no form
// exists, so there is nothing to tidy: such a signal ends the process at once with exit code
// 0, even while a library waits for a display that does not answer.
void CatchStopSignals();

// Once the backend is connected: such a signal requests the stop and shuts `connection` (the
// display's socket; -1 for none) down for reading. A call of the window system's library that
// is blocked on it returns, the calls after it fail at once, and the run ends as stopped,
// even on a display that has stopped answering. The display cleans up after the program when
// it closes the connection.
void CutOnStop(int connection);

// Sleeps until a descriptor is ready as asked, a stop is requested or the deadline passes
// (TimePoint::max(): it never does; one already past: only a look). The stop signals are
// blocked from the check of the request to the sleep, which lets them in (ppoll with the mask
// from before): one that comes in between ends the sleep at once instead of at the deadline.
// Returns the number of descriptors that are ready, 0 when none is. Throws EPlatformError when
// the wait itself fails.
int Wait(std::span<pollfd> descriptors, TimePoint deadline);

} // namespace posix
