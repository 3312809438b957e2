// How a run ends when it is not the user's window that ends it: a stop asked for from outside
// (on POSIX SIGINT, SIGTERM or SIGHUP), and a failure of the window system found in one of
// its callbacks (Xlib's error handlers, Wayland listeners, a window procedure), where nothing
// may be thrown. Every backend keeps such a failure in a PendingFailure and throws it from
// NextEvent, where the message loop reports it: one line, FormDestroy, exit code 1.
#pragma once

#include <exception>
#include <string>

// Asks the program to stop; safe in a signal handler. The message loop ends at its next turn.
void RequestStop() noexcept;
bool StopRequested() noexcept;

class PendingFailure
{
public:
    // Keeps the failure unless one is kept already: the first is the cause, the later ones
    // are its consequences.
    void Keep(std::exception_ptr failure) noexcept;
    // Keeps an EPlatformError saying `what`.
    void Keep(const std::string& what) noexcept;
    bool IsSet() const { return failure_ != nullptr; }
    // Throws the kept failure, if there is one.
    void ThrowIfSet() const;

private:
    std::exception_ptr failure_;
};

// The line for a display connection that broke, the same on every window system.
std::string LostConnection(const std::string& display);
