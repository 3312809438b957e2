/*
 * Runs the program's own loop with its timer handler wrapped, so that a caller's function goes
 * ahead of each tick.
 */
#include "headless_program.h"

#include <chrono>
#include <memory>

int RunHeadless(long ticks, const std::function<void(long, HeadlessWindowSystem&)>& onTick)
{
    using std::chrono::milliseconds;
    auto owned = std::make_unique<HeadlessWindowSystem>();
    // Taken before the move below leaves `owned` null.
    HeadlessWindowSystem& windows = *owned;
    Application.Initialize(std::move(owned));
    Application.CreateForm(Form1);
    // The timer's first tick comes one interval after the loop starts, and so on.
    const milliseconds interval(Form1->Timer1.Interval);
    // With an interval of 40 ms and 3 ticks, 140: after the tick at 120, before 160.
    windows.CloseAt(HeadlessWindowSystem::kStart + interval * ticks + interval / 2);
    long n = 0;
    // The old handler is copied into the lambda, as this assignment replaces it.
    Form1->Timer1.OnTimer = [&, tick = Form1->Timer1.OnTimer](TObject* sender) {
        onTick(++n, windows);
        tick(sender);
    };
    Application.Run();
    return Application.ExitCode();
}
