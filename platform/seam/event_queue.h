// What a window system has to tell the message loop: its events, in the order they came,
// and the first failure it found. Every backend keeps one queue in its window system and
// hands it to each window in the window's host: the windows post their events to it, the
// callbacks (Xlib's handlers, Wayland's listeners, libdecor's callbacks, a window procedure)
// run their work through Catch, and the window system's NextEvent takes from it.
#pragma once

#include "window_system.h"

#include <deque>
#include <exception>
#include <optional>
#include <string>

class EventQueue
{
public:
    // Queues the event. A Repaint already waiting takes in a new one: the whole client area
    // is painted once however many arrive (a drag of the frame sends dozens).
    void Post(WindowEvent event);

    // Keeps the failure unless one is kept already: the first is the cause, the later ones
    // are its consequences (a refused request, then the connection lost over it).
    void Fail(std::exception_ptr failure) noexcept;
    // Keeps an EPlatformError saying `what`.
    void Fail(const std::string& what) noexcept;
    bool Failed() const { return failure_ != nullptr; }
    // Throws the kept failure, if there is one.
    void ThrowIfFailed() const;

    // Runs the work of a callback that a C library calls: an exception must not unwind
    // through the library's frames, so what the work throws is kept as the failure instead,
    // and the loop throws it again from NextEvent.
    template <class Work>
    void Catch(Work&& work) noexcept
    {
        try {
            work();
        } catch (...) {
            Fail(std::current_exception());
        }
    }

    // The kept failure is thrown first; else the next event, or nothing when none waits.
    std::optional<WindowEvent> Take();
    bool IsEmpty() const { return events_.empty(); }

private:
    std::deque<WindowEvent> events_;
    std::exception_ptr failure_;
};
