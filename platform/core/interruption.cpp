#include "platform/core/interruption.h"

#include "platform/core/clock.h"
#include "platform/core/termination.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <pthread.h>

namespace tv {

namespace {

// Short enough that Ctrl-C feels immediate, long enough to cost nothing.
constexpr double kSlice = 0.01;

thread_local bool interrupted = false;

// A stop signal waits for this thread; one the program ignores does not count.
bool stopSignalPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0)
        return false;
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        if (sigismember(&pending, signal) == 1 && sigaction(signal, nullptr, &action) == 0 &&
            action.sa_handler != SIG_IGN)
            return true;
    }
    return false;
}

} // namespace

bool interruptedInThisCall() { return interrupted; }

InterruptionScope::InterruptionScope() : outer_(interrupted) { interrupted = false; }

InterruptionScope::~InterruptionScope() { interrupted = outer_ || interrupted; }

WaitEnd waitFor(double seconds, const std::function<bool()> &done)
{
    if (interrupted)
        return WaitEnd::Interrupted;
    Clock &clock = currentClock();
    if (!std::isinf(seconds)) {
        const double deadline = clock.now() + seconds;
        for (;;) {
            if (done && done())
                return WaitEnd::Done;
            const double now = clock.now();
            if (!(now < deadline))
                return WaitEnd::Elapsed;
            clock.delayUntil(done ? std::min(deadline, now + kSlice) : deadline);
        }
    }
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    WaitEnd end = WaitEnd::Interrupted;
    while (!stopSignalPending() && terminationSignal() == 0) {
        if (done && done()) {
            end = WaitEnd::Done;
            break;
        }
        clock.delay(kSlice);
    }
    // A signal still pending is delivered here, to the host's handler.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (end == WaitEnd::Interrupted)
        interrupted = true;
    return end;
}

bool waitUnlessInterrupted(double seconds)
{
    if (!std::isinf(seconds) && !interrupted) {
        Delay(seconds);
        return true;
    }
    return waitFor(seconds, {}) != WaitEnd::Interrupted;
}

} // namespace tv
