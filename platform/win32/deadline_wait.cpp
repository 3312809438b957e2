#include "deadline_wait.h"

#include <windows.h>
// windows.h first: mmsystem.h (timeBeginPeriod) takes its types.
#include <algorithm>
#include <chrono>
#include <mmsystem.h>

namespace {

// From the Windows 10 1803 SDK; older headers lack it.
constexpr DWORD kHighResolution = 0x00000002; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

} // namespace

DeadlineWait::DeadlineWait()
{
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    if (timer_)
        return;
    // Older systems refuse the flag.
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (!timer_)
        throw EPlatformError("cannot create a timer");
    raisedPeriod_ = timeBeginPeriod(1) == TIMERR_NOERROR;
}

DeadlineWait::~DeadlineWait()
{
    if (raisedPeriod_)
        timeEndPeriod(1);
    CloseHandle(timer_);
}

void DeadlineWait::Until(TimePoint deadline, TimePoint now)
{
    if (deadline == TimePoint::max()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return;
    }
    if (deadline <= now)
        return;
    // A negative due time is relative, in units of 100 ns; round up so as not to wake early.
    using Ticks = std::chrono::duration<LONGLONG, std::ratio<1, 10'000'000>>;
    LARGE_INTEGER due;
    due.QuadPart = -std::chrono::ceil<Ticks>(deadline - now).count();
    if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
        // Without the timer, the wait's own timeout, to the millisecond.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(std::min<long long>(ms, INFINITE - 1)),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return;
    }
    MsgWaitForMultipleObjectsEx(1, &timer_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}
