/*
 * Keeps the stop as one flag, never cleared, of a type signal handlers may write.
 */
#include "stop_request.h"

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
