#include "stop_signals.h"

#include "stop_request.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace posix {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set by the program's one thread while the handler is blocked or not yet installed.
volatile std::sig_atomic_t connected = 0;
volatile std::sig_atomic_t connection = -1;

extern "C" void OnStopSignal(int)
{
    if (!connected)
        _exit(0);
    const int saved = errno;
    RequestStop();
    if (connection >= 0)
        shutdown(connection, SHUT_RD);
    errno = saved;
}

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals)
        sigaddset(&set, signal);
    return set;
}

} // namespace

void CatchStopSignals()
{
    for (int signal : kStopSignals) {
        struct sigaction current
        {
        };
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action
        {
        };
        action.sa_handler = OnStopSignal;
        action.sa_mask = StopSignals(); // one handler at a time
        // Other calls go on; the loop's wait (ppoll) is never restarted.
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
    // A mask inherited from the parent must not keep them out.
    const sigset_t stops = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

void CutOnStop(int descriptor)
{
    const sigset_t stops = StopSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    connection = descriptor;
    connected = 1;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

int Wait(std::span<pollfd> descriptors, TimePoint deadline)
{
    const sigset_t stops = StopSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    int ready = 0;
    if (!StopRequested()) {
        sigset_t during = before;
        for (int signal : kStopSignals)
            sigdelset(&during, signal);
        timespec limit{};
        if (deadline != TimePoint::max()) {
            const TimePoint now = Clock::now();
            const auto left = std::chrono::ceil<std::chrono::nanoseconds>(
                deadline <= now ? Clock::duration::zero() : deadline - now);
            limit.tv_sec = time_t(left.count() / 1'000'000'000);
            limit.tv_nsec = long(left.count() % 1'000'000'000);
        }
        ready = ppoll(descriptors.data(), descriptors.size(),
                      deadline == TimePoint::max() ? nullptr : &limit, &during);
    }
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (ready >= 0)
        return ready;
    if (error == EINTR)
        return 0; // a signal came
    // Any other error would come again at once, and the loop would spin on it.
    throw EPlatformError(std::string("cannot wait for the display: ") + std::strerror(error));
}

} // namespace posix
