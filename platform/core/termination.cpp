#include "platform/core/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tv {

namespace {

std::atomic<int> firstSignal{0};
std::atomic<int> signalCount{0};
int pipeEnds[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free counters");

extern "C" void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
    signalCount.fetch_add(1, std::memory_order_relaxed);
    // Only write here: it is async-signal-safe. The handler stays in force,
    // so no signal short of SIGKILL ends the process before its shut-down.
    if (pipeEnds[1] >= 0) {
        const char byte = 1;
        // A full pipe already says enough.
        [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

void watchTerminationSignals()
{
    if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipeEnds[0] = pipeEnds[1] = -1;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Blocking calls go on after the handler; the loops see the request.
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals)
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int terminationSignal() { return firstSignal.load(std::memory_order_relaxed); }

int terminationSignalCount() { return signalCount.load(std::memory_order_relaxed); }

int terminationNotifier() { return pipeEnds[0]; }

void drainTerminationNotifier()
{
    if (pipeEnds[0] < 0)
        return;
    char bytes[64];
    while (read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace tv
