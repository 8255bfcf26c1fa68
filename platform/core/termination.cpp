#include "platform/core/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tv {

namespace {

std::atomic<int> requested{0};
int pipeEnds[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void setDisposition(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Blocking calls go on after the handler; the loops see the request.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

extern "C" void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    requested.store(signal, std::memory_order_relaxed);
    // Only sigaction and write here: both are async-signal-safe.
    setDisposition(SIG_DFL);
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
    setDisposition(onTerminationSignal);
}

int terminationSignal() { return requested.load(std::memory_order_relaxed); }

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
