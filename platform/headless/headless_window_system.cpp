/*
 * Simulates a desktop on a virtual clock: windows paint into one bitmap and present into another,
 * while NextEvent hands out queued events, runs scripted actions that have come due and otherwise
 * moves the clock to the deadline. Actions run only inside NextEvent, so an event they post is
 * found on the next pass of its loop. The clock never goes back.
 */
#include "headless_window_system.h"

#include <algorithm>

// The screen takes its size from back_, which must therefore stay declared before it.
HeadlessWindow::HeadlessWindow(const WindowDesc& desc, TScale scale)
    : desc_(desc), scale_(scale),
      back_(int(scale.Map(desc.ClientWidth)), int(scale.Map(desc.ClientHeight)), clBlack),
      screen_(back_.Width(), back_.Height(), clBlack)
{
}

void HeadlessWindow::Fill(const TRect& area, TColor color)
{
    back_.Fill(area, PixelOf(color));
}

void HeadlessWindow::Draw(const TBitmap& bitmap, const TRect& source, int x, int y)
{
    back_.Copy(bitmap, source, x, y);
}

void HeadlessWindow::Present(std::span<const TRect> areas)
{
    ++presents_;
    for (const TRect& area : areas)
        screen_.Copy(back_, area, area.Left, area.Top);
}

void HeadlessWindow::Resize(int width, int height)
{
    back_ = TBitmap(width, height, clBlack);
    screen_ = TBitmap(width, height, clBlack);
}

void HeadlessWindow::Rescale(TScale scale)
{
    const int width = scale_.ToLayout(back_.Width()), height = scale_.ToLayout(back_.Height());
    scale_ = scale;
    Resize(int(scale.Map(width)), int(scale.Map(height)));
}

std::unique_ptr<NativeWindow> HeadlessWindowSystem::CreateWindow(const WindowDesc& desc)
{
    auto window = std::make_unique<HeadlessWindow>(desc, scale_);
    window_ = window.get();
    return window;
}

void HeadlessWindowSystem::ChangeScale(TScale scale)
{
    scale_ = scale;
    if (window_) {
        window_->Rescale(scale);
        Post(WindowEvent::Expose);
    }
}

std::optional<WindowEvent> HeadlessWindowSystem::NextEvent(TimePoint deadline)
{
    for (;;) {
        if (!events_.empty()) {
            const WindowEvent event = events_.front();
            events_.pop_front();
            return event;
        }
        // A deadline already past, such as the message loop's TimePoint::min(), becomes the
        // present: the call runs what is due without moving the clock.
        const TimePoint until = std::max(now_, deadline);
        if (!actions_.empty() && actions_.front().at <= until) {
            // Taken out of the list before it runs, because the action may itself insert others
            // through At.
            Action action = std::move(actions_.front());
            actions_.erase(actions_.begin());
            now_ = std::max(now_, action.at);
            action.run();
            continue;
        }
        // Nothing will ever happen: a real loop would sleep for good; a test wants to end.
        if (deadline == TimePoint::max())
            return WindowEvent::Close;
        now_ = until;
        return std::nullopt;
    }
}

void HeadlessWindowSystem::At(TimePoint at, std::function<void()> action)
{
    // Actions for the same time run in the order they were added: with 5, 5 and 9 waiting, a new 5
    // goes third.
    const auto later = std::upper_bound(actions_.begin(), actions_.end(), at,
                                        [](TimePoint t, const Action& a) { return t < a.at; });
    actions_.insert(later, {at, std::move(action)});
}

void HeadlessWindowSystem::CloseAt(TimePoint at)
{
    At(at, [this] { Post(WindowEvent::Close); });
}
