// The desktop window system, on SDL2's video subsystem, with windows of sdl_window.h; the
// loop waits in one poll of the display connection (X11), else in SDL's event queue, until
// the next event, stop signal or deadline, on the program's one thread.
#pragma once

#include "event_queue.h"
#include "sdl_window.h"
#include "window_list.h"
#include "window_system.h"

union SDL_Event;

class SdlWindowSystem final : public WindowSystem
{
public:
    // Connects to the display; throws EPlatformError when there is none.
    SdlWindowSystem();
    ~SdlWindowSystem() override;
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) override;
    TimePoint Now() const override { return Clock::now(); }
    std::optional<WindowEvent> NextEvent(TimePoint deadline) override;

private:
    SdlWindow* Find(unsigned id) const;
    // The display connection broke (the only failure its callbacks keep).
    bool DisplayLost() const { return events_.Failed(); }
    // Hands a window's event to the window it concerns.
    void Route(const SDL_Event& event);

    WindowList<SdlWindow> windows_;
    int connection_ = -1; // the display connection's descriptor, where there is one
    EventQueue events_;
    SdlHost host_{events_, windows_};
};
