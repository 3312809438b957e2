/*
 * Keeps events in order of arrival for the loop, along with the first failure reported; later
 * failures are dropped.
 */
#include "event_queue.h"

#include <algorithm>

void EventQueue::Post(WindowEvent event)
{
    // One waiting repaint stands for those that follow, wherever it is in the queue: Repaint,
    // Close, Repaint leaves the first two.
    if (event == WindowEvent::Repaint &&
        std::find(events_.begin(), events_.end(), event) != events_.end())
        return;
    events_.push_back(event);
}

void EventQueue::Fail(std::exception_ptr failure) noexcept
{
    if (!failure_)
        failure_ = std::move(failure);
}

void EventQueue::Fail(const std::string& what) noexcept
{
    if (failure_)
        return;
    try {
        failure_ = std::make_exception_ptr(EPlatformError(what));
    } catch (...) {
        failure_ = std::current_exception(); // out of memory for the line
    }
}

void EventQueue::ThrowIfFailed() const
{
    if (failure_)
        std::rethrow_exception(failure_);
}

std::optional<WindowEvent> EventQueue::Take()
{
    // A failure goes ahead of events still waiting, and stays kept, so the next call throws it
    // again.
    ThrowIfFailed();
    if (events_.empty())
        return std::nullopt;
    const WindowEvent event = events_.front();
    events_.pop_front();
    return event;
}
