/*
 * Replaces real waiting with a virtual clock. NextEvent hands out queued events first, then runs
 * the scripted actions due by the deadline one at a time, checking the queue again after each.
 * Only when neither is left does it move the clock to the deadline and return nothing.
 */
#include "headless_window_system.h"

#include <algorithm>

std::unique_ptr<NativeWindow> HeadlessWindowSystem::CreateWindow(const WindowDesc& desc)
{
    return std::make_unique<HeadlessWindow>(desc, host_);
}

void HeadlessWindowSystem::ChangeScale(DisplayScale scale)
{
    scale_ = scale;
    if (HeadlessWindow* window = Window())
        window->Rescale(scale);
}

std::optional<WindowEvent> HeadlessWindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        if (auto event = events_.Take())
            return event;
        // The clock never runs backwards: a poll with TimePoint::min() leaves it where it is, yet
        // still runs actions already due.
        const TimePoint until = std::max(now_, deadline);
        if (!actions_.empty() && actions_.front().at <= until) {
            // Taken out of the list before it runs, because an action may call At and so shift the
            // elements.
            Action action = std::move(actions_.front());
            actions_.erase(actions_.begin());
            now_ = std::max(now_, action.at);
            action.run();
            continue;
        }
        if (deadline == TimePoint::max())
            throw EPlatformError("the program waits for nothing: no timer runs and no event "
                                 "will come");
        now_ = until;
        return std::nullopt;
    }
}

void HeadlessWindowSystem::At(TimePoint at, std::function<void()> action)
{
    // An equal time goes after those already in the list, so actions for the same moment run in
    // the order they were added.
    const auto later = std::upper_bound(actions_.begin(), actions_.end(), at,
                                        [](TimePoint t, const Action& a) { return t < a.at; });
    actions_.insert(later, {at, std::move(action)});
}

void HeadlessWindowSystem::CloseAt(TimePoint at)
{
    At(at, [this] {
        if (HeadlessWindow* window = Window())
            window->PressClose();
    });
}
