/*
 * Carries a stop request as a flag that the message loop polls, and a failure as an exception
 * pointer that is kept until code that may throw rethrows it.
 */
#include "ending.h"

#include "window_system.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

} // namespace

void RequestStop() noexcept
{
    stopRequested = 1;
}

bool StopRequested() noexcept
{
    return stopRequested != 0;
}

void PendingFailure::Keep(std::exception_ptr failure) noexcept
{
    if (!failure_)
        failure_ = std::move(failure);
}

void PendingFailure::Keep(const std::string& what) noexcept
{
    if (failure_)
        return;
    // Building the exception may itself throw, and anything leaving this noexcept function would
    // terminate the process.
    try {
        failure_ = std::make_exception_ptr(EPlatformError(what));
    } catch (...) {
        failure_ = std::current_exception(); // out of memory for the line
    }
}

void PendingFailure::ThrowIfSet() const
{
    if (failure_)
        std::rethrow_exception(failure_);
}

std::string LostConnection(const std::string& display)
{
    return "lost the connection to the display " + display;
}
