// The desktop window system on Windows, on user32 and gdi32: windows of the program's class
// (win32_window.h). The loop sleeps in MsgWaitForMultipleObjectsEx until the
// next message or deadline, on a waitable timer (deadline_wait.h), and messages are dispatched on a
// fiber of their own (message_pump.h).
#pragma once

#include "deadline_wait.h"
#include "event_queue.h"
#include "message_pump.h"
#include "win32_window.h"
#include "window_system.h"

class Win32WindowSystem final : public WindowSystem
{
public:
    // Registers the window class; throws EPlatformError when it cannot.
    Win32WindowSystem();
    ~Win32WindowSystem() override;
    Win32WindowSystem(const Win32WindowSystem&) = delete;
    Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

    std::unique_ptr<NativeWindow> CreateWindow(const WindowDesc& desc) override;
    TimePoint Now() const override { return Clock::now(); }
    std::optional<WindowEvent> NextEvent(TimePoint deadline) override;

private:
    DeadlineWait wait_;
    MessagePump pump_;
    // What the windows' procedure tells the loop, and what it caught: a failure must not
    // unwind through the system's frames, so the loop throws it again.
    EventQueue events_;
    Win32Host host_{events_, pump_};
};
