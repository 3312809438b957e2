#include "message_pump.h"

#include "window_system.h"

#include <windows.h>

MessagePump::MessagePump()
{
    // The thread becomes the loop's fiber; one pump a thread, at a time.
    loop_ = ConvertThreadToFiber(nullptr);
    if (!loop_)
        throw EPlatformError("cannot dispatch window messages on a fiber");
    pump_ = CreateFiber(0, Run, this);
    if (!pump_) {
        ConvertFiberToThread();
        throw EPlatformError("cannot dispatch window messages on a fiber");
    }
}

// Ends with the program; a modal loop that is still running ends with its fiber.
MessagePump::~MessagePump()
{
    DeleteFiber(pump_);
    ConvertFiberToThread();
}

void __stdcall MessagePump::Run(void* pump)
{
    auto& self = *static_cast<MessagePump*>(pump);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Keys become characters: Alt+Space (WM_SYSCHAR) opens the window menu.
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        SwitchToFiber(self.loop_);
    }
}

void MessagePump::Dispatch()
{
    dispatching_ = true;
    SwitchToFiber(pump_);
    dispatching_ = false;
}

void MessagePump::EnterModalLoop(void* hwnd)
{
    if (modalLoops_++ == 0)
        SetTimer(static_cast<HWND>(hwnd), kTimer, USER_TIMER_MINIMUM, nullptr);
}

void MessagePump::LeaveModalLoop(void* hwnd)
{
    if (modalLoops_ > 0 && --modalLoops_ == 0)
        KillTimer(static_cast<HWND>(hwnd), kTimer);
}

void MessagePump::OnTimer()
{
    if (modalLoops_ > 0)
        SwitchToFiber(loop_);
}

void MessagePump::HandBack()
{
    // A message can reach a window procedure on the loop's own fiber too, while the loop
    // calls the system: the loop takes its turn when the procedure returns then.
    if (dispatching_)
        SwitchToFiber(loop_);
}
