// The web backend: the program in a browser page, compiled to WebAssembly. The window is the
// page's canvas (web_window.h), shrunk to fit a smaller viewport; the message loop's wait
// returns to the browser (asyncify) and comes back at the deadline or when the page changes.
#pragma once

#include "event_queue.h"
#include "web_page.h"
#include "web_window.h"
#include "window_list.h"
#include "window_system.h"

#include <algorithm>

class WebWindowSystem final : public WindowSystem
{
public:
    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) override;
    // The browser's clock, which reads a little coarsely, made no earlier than the deadline
    // of a wait that has run out: the timer that ended it proves the time has come.
    TimePoint Now() const override { return std::max(Clock::now(), reached_); }
    // While the page is hidden no timer is due: the wait lasts until the page is shown
    // again, and then the whole window is painted anew.
    std::optional<WindowEvent> NextEvent(TimePoint deadline) override;

private:
    // Looks at the page and hands what it sees to every window.
    void Look();

    // The windows' events: a Repaint when the whole canvas must be painted again (shown
    // again, or made anew at a new pixel ratio), and the failure of a canvas that refused the
    // picture.
    EventQueue events_;
    WindowList<WebWindow> windows_;
    bool hidden_ = false;
    WebHost host_{events_, windows_};
    TimePoint reached_;
};
