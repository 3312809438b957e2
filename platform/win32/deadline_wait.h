// The message loop's sleep on Windows: until a message arrives for the thread or a deadline
// passes, whichever comes first, to well under a millisecond.
#pragma once

#include "window_system.h"

class DeadlineWait
{
public:
    // Takes a high-resolution waitable timer where the system has one (Windows 10 1803 and
    // later); elsewhere a plain one, with the system's timer resolution raised to 1 ms until
    // the wait is destroyed, as a plain wait would otherwise end on the 15.6 ms system tick.
    // Throws EPlatformError when there is no timer at all.
    DeadlineWait();
    ~DeadlineWait();
    DeadlineWait(const DeadlineWait&) = delete;
    DeadlineWait& operator=(const DeadlineWait&) = delete;

    // Sleeps until the thread's message queue has input or the deadline passes; a deadline
    // of TimePoint::max() never passes.
    void Until(TimePoint deadline, TimePoint now);

private:
    void* timer_ = nullptr; // a HANDLE: windows.h stays out of the headers, as its macros
                            // (CreateWindow among them) would rename the seam's methods
    bool raisedPeriod_ = false;
};
