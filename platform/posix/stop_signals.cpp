#include "stop_signals.h"

#include <csignal>
#include <poll.h>
#include <time.h>

namespace posix {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int)
{
    stopRequested = 1;
}

// The handler stays for the life of the process, so a second signal during shutdown only
// repeats the request.
void CatchStopSignal(int signal)
{
    struct sigaction current
    {
    };
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    struct sigaction action
    {
    };
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the wait for events is interrupted
    sigaction(signal, &action, nullptr);
}

} // namespace

void CatchStopSignals()
{
    CatchStopSignal(SIGINT);
    CatchStopSignal(SIGTERM);
    CatchStopSignal(SIGHUP);
}

bool StopRequested()
{
    return stopRequested != 0;
}

bool WaitForInput(int descriptor, std::chrono::nanoseconds timeout)
{
    pollfd input{descriptor, POLLIN, 0};
    timespec limit{};
    if (timeout.count() >= 0) {
        limit.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
        limit.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    }
    if (ppoll(&input, 1, timeout.count() >= 0 ? &limit : nullptr, nullptr) <= 0)
        return true; // timed out or interrupted by a signal
    return !(input.revents & (POLLERR | POLLHUP | POLLNVAL)) || (input.revents & POLLIN);
}

} // namespace posix
