// Where the thread's window messages are dispatched: on a fiber of their own, so that a
// modal loop of the system's (a drag of the window's frame, its system menu) does not stop
// the program's loop. While such a loop runs, a timer message at every system tick hands the
// thread back to the program's loop, which ticks and paints and then lets the modal loop go
// on. Fibers take turns on the program's one thread.
#pragma once

#include <cstdint>

class MessagePump
{
public:
    // Throws EPlatformError when the thread cannot take fibers (or is one already).
    MessagePump();
    ~MessagePump();
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

    // Dispatches the messages waiting for the thread. Returns once there are none left or,
    // while a modal loop runs, at its next timer message.
    void Dispatch();
    bool InModalLoop() const { return modalLoops_ > 0; }

    // For the window procedure. A window's modal loop begins and ends (WM_ENTERSIZEMOVE,
    // WM_EXITSIZEMOVE, and the same for menus): the timer runs in between.
    void EnterModalLoop(void* hwnd);
    void LeaveModalLoop(void* hwnd);
    // WM_TIMER with this identifier: the program's loop takes its turn.
    static constexpr std::uintptr_t kTimer = 0x464D; // "FM"
    void OnTimer();
    // The program's loop takes its turn now, from a window procedure on the dispatching fiber;
    // this returns at the loop's next Dispatch, if there is one.
    void HandBack();

private:
    static void __stdcall Run(void* pump);

    void* loop_ = nullptr; // the fibers: the program's loop and the dispatching
    void* pump_ = nullptr;
    int modalLoops_ = 0;
    bool dispatching_ = false; // the dispatching fiber runs
};
