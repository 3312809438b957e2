// A window system without a screen, on a virtual clock: time passes only while the message
// loop waits, and jumps straight to the next deadline. Windows paint into a bitmap of their
// client area (headless_window.h), and scripted actions stand in for the user.
#pragma once

#include "event_queue.h"
#include "headless_window.h"
#include "window_list.h"
#include "window_system.h"

#include <functional>
#include <vector>

class HeadlessWindowSystem final : public WindowSystem
{
public:
    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) override;
    TimePoint Now() const override { return now_; }
    // A wait that nothing can end (no deadline, no event, no action left) fails: a real
    // loop would sleep for good, so the program's timer must have died.
    std::optional<WindowEvent> NextEvent(TimePoint deadline) override;

    // Runs `action` when the clock reaches `at`; it may post events or change the window.
    void At(TimePoint at, std::function<void()> action);
    // An event as a test scripts it, where no window posts it itself (after Resize, say).
    void Post(WindowEvent event) { events_.Post(event); }
    // A failure of the window system, as a backend's callback finds one.
    void Fail(const std::string& what) { events_.Fail(what); }
    // The user closes the last window created at `at`.
    void CloseAt(TimePoint at);
    // The display's scale for the windows created from now on.
    void SetScale(DisplayScale scale) { scale_ = scale; }
    // Moves the last window created to a display of this scale, as a window system does:
    // the window takes its new size and posts a Repaint.
    void ChangeScale(DisplayScale scale);
    // The last window created that still exists, or none.
    HeadlessWindow* Window() const { return windows_.Last(); }
    // When the clock starts.
    static constexpr TimePoint kStart{};

private:
    struct Action
    {
        TimePoint at;
        std::function<void()> run;
    };

    TimePoint now_ = kStart;
    EventQueue events_;
    std::vector<Action> actions_; // kept in order of time
    WindowList<HeadlessWindow> windows_;
    DisplayScale scale_;
    HeadlessHost host_{events_, windows_, scale_};
};
