// Every wait of the program and of the simulated bench goes through one clock,
// so tests can run hours of mandated settling time in milliseconds.
#pragma once

#include <vector>

namespace tv {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void delay(double seconds) = 0;
    // Waits until now() reaches the deadline; at once when it has passed.
    virtual void delayUntil(double deadline) { delay(deadline - now()); }
    // Seconds since an arbitrary start; advances with delay() on a virtual clock.
    virtual double now() const = 0;
};

// Sleeps for real, to within a few microseconds of the deadline.
class RealClock final : public Clock {
public:
    void delay(double seconds) override;
    void delayUntil(double deadline) override;
    double now() const override;
};

// Advances at once and records every wait asked for.
class VirtualClock final : public Clock {
public:
    void delay(double seconds) override;
    double now() const override { return now_; }
    const std::vector<double> &waits() const { return waits_; }
    double totalWaited() const;
    void clear();

private:
    double now_ = 0.0;
    std::vector<double> waits_;
};

// The clock in force for the whole process (program, drivers, bench).
Clock &currentClock();
// nullptr restores the real clock. The caller keeps ownership.
void setClock(Clock *clock);

// Installs a clock for a scope, e.g. a virtual clock in a test.
class ScopedClock {
public:
    explicit ScopedClock(Clock &clock) { setClock(&clock); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

// Runs at the start of every wait, given the real seconds the wait has left
// (0 on a virtual clock): the window paints there while the program is busy.
// It should return well before the wait ends; the wait then sleeps the rest.
using WaitCompanion = void (*)(double secondsLeft);
// nullptr = none.
void setWaitCompanion(WaitCompanion companion);

// A minimum wait that starts now and is served later: work done in between
// counts towards it instead of adding to it.
class Deadline {
public:
    explicit Deadline(double seconds) : start_(currentClock().now()), seconds_(seconds) {}
    void wait() const
    {
        Clock &clock = currentClock();
        // With no time gone by (a virtual clock) the wait is the very one asked for.
        if (clock.now() <= start_)
            clock.delay(seconds_);
        else
            clock.delayUntil(start_ + seconds_);
    }

private:
    double start_;
    double seconds_;
};

} // namespace tv

// The program's wait, in seconds, through the current clock.
extern "C" void Delay(double seconds);
