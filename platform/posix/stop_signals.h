// The signals that ask a desktop program to stop (SIGINT, SIGTERM, SIGHUP), turned into a
// request that the message loop sees at its next turn, and the wait for a display
// connection that such a signal cuts short.
#pragma once

#include <chrono>

namespace posix {

// Makes SIGINT, SIGTERM and SIGHUP requests to stop. A signal the parent chose to ignore
// stays ignored.
void CatchStopSignals();

// True once a stop was requested by a signal.
bool StopRequested();

// Sleeps until the descriptor has input, a stop signal arrives or the timeout passes (a
// negative timeout never passes). False when the descriptor reports an error or hang-up.
bool WaitForInput(int descriptor, std::chrono::nanoseconds timeout);

} // namespace posix
