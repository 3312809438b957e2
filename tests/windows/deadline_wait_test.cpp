// The Windows loop's sleep (platform/win32/deadline_wait.h): it never ends before its deadline
// on its own, and a message for the thread ends it at once, whatever the deadline.
#include "deadline_wait.h"

#include <chrono>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

using namespace std::chrono_literals;

// Takes the thread's waiting messages off its queue.
void DrainMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(DeadlineWait, SleepsUntilTheDeadlineAndNotBefore)
{
    DeadlineWait wait;
    DrainMessages();
    // Below, at and above the 15.6 ms system tick, and the program's 20 ms period.
    for (const auto length : {1ms, 7ms, 16ms, 20ms, 45ms}) {
        const TimePoint start = Clock::now();
        const TimePoint deadline = start + length;
        wait.Until(deadline, start);
        EXPECT_GE(Clock::now(), deadline)
            << "woke early from a sleep of " << length.count() << " ms";
    }
}

TEST(DeadlineWait, AMessageForTheThreadEndsTheSleep)
{
    DeadlineWait wait;
    for (const bool forever : {false, true}) {
        DrainMessages();
        ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
        const TimePoint start = Clock::now();
        const TimePoint deadline = forever ? TimePoint::max() : start + 60s;
        wait.Until(deadline, start);
        // Without the message this would sleep a minute, or for ever (and time out).
        EXPECT_LT(Clock::now(), start + 30s) << (forever ? "no deadline" : "a minute away");
    }
    DrainMessages();
}

} // namespace
