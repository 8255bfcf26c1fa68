// Waits with no end (an infinite VISA time-out) that still end when the
// process is asked to stop. Our code may run inside another program (a VISA
// client in Python or C), so it neither installs signal handlers nor takes a
// signal away from the host: while such a wait runs, the waiting thread
// blocks SIGINT and SIGTERM, looks every slice for one pending, and on
// return restores its mask, so the host's own handler then runs as usual.
// A signal taken by another thread of the host is not seen; in this program
// the termination request (termination.h) is looked at as well.
#pragma once

#include <functional>

namespace tv {

enum class WaitEnd { Elapsed, Done, Interrupted };

// Waits up to seconds on the current clock (infinity: until interrupted),
// looking at done every short slice; ends early when it returns true.
WaitEnd waitFor(double seconds, const std::function<bool()> &done);

// Waits up to seconds on the current clock (infinity: until interrupted).
// False when the wait ended early because the process was asked to stop.
// Finite waits are one wait on the clock, exactly as Delay.
bool waitUnlessInterrupted(double seconds);

// True once a wait of the current call on this thread was interrupted; later
// waits of that call then end at once. A call into our VISA layer begins
// with a fresh scope.
bool interruptedInThisCall();

class InterruptionScope {
public:
    InterruptionScope();
    ~InterruptionScope();
    InterruptionScope(const InterruptionScope &) = delete;
    InterruptionScope &operator=(const InterruptionScope &) = delete;

private:
    bool outer_;
};

} // namespace tv
