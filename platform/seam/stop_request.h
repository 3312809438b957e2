// How a run ends when it is not the user's window that ends it: a stop asked for from outside
// (on POSIX SIGINT, SIGTERM or SIGHUP), and a failure of the window system, which its backend
// keeps in its event queue (event_queue.h) and throws from NextEvent, where the message loop
// reports it: one line, FormDestroy, exit code 1.
#pragma once

// Asks the program to stop; safe in a signal handler. The message loop ends at its next turn.
void RequestStop() noexcept;
bool StopRequested() noexcept;
