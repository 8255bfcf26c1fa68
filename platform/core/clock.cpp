#include "platform/core/clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace tv {

namespace {

using SteadyClock = std::chrono::steady_clock;

const SteadyClock::time_point processStart = SteadyClock::now();

// Far beyond any wait the program asks for, and still safe to convert to
// nanoseconds without overflow.
constexpr double longestSleepSeconds = 1.0e9;

// The kernel wakes a sleeper late, by how much depends on the machine and
// its load; the last stretch before a deadline, twice the lateness seen
// lately, is watched instead of slept. A quiet machine wakes a sleeper within
// about a hundred microseconds, which the cap covers; a loaded one wakes it
// late for want of a core, and a longer spin would burn a core at every wait
// while taking it from the work that holds it.
constexpr double fewestSpinSeconds = 50e-6;
constexpr double mostSpinSeconds = 200e-6;

RealClock realClock;
std::atomic<Clock *> activeClock{&realClock};
std::atomic<WaitCompanion> waitCompanion{nullptr};

void accompany(double secondsLeft)
{
    if (WaitCompanion companion = waitCompanion.load())
        companion(secondsLeft);
}

// The system call's first version; the C library has no wrapper for it.
struct SchedAttr {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
};

// Timer slack lets the kernel wake a sleeper up to 50 us late on every wait,
// which over a thousand short waits is no longer small. And a thread that
// sleeps most of the time and works in short bursts asks for a short time
// slice (heeded by Linux since 6.12, ignored before): at its normal priority
// and share it then gets a core as soon as its wait ends, instead of waiting
// out the slice of a busy task, which was most of what a loaded machine
// added to a run's waits.
void prepareThreadForWaits()
{
    thread_local bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.runtime = 100'000; // ns, the shortest slice the kernel grants
    syscall(SYS_sched_setattr, 0, &attr, 0U);
}

void sleepUntil(SteadyClock::time_point deadline)
{
    thread_local double lateness = fewestSpinSeconds; // a running average
    prepareThreadForWaits();
    const double spin = std::clamp(2.0 * lateness, fewestSpinSeconds, mostSpinSeconds);
    const auto wakeAt =
        deadline - std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(spin));
    if (SteadyClock::now() < wakeAt) {
        const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt.time_since_epoch());
        timespec at{};
        at.tv_sec = static_cast<time_t>(sinceEpoch.count() / 1000000000LL);
        at.tv_nsec = static_cast<long>(sinceEpoch.count() % 1000000000LL);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        const double late = std::chrono::duration<double>(SteadyClock::now() - wakeAt).count();
        lateness += 0.1 * (std::max(late, 0.0) - lateness);
    }
    while (SteadyClock::now() < deadline) {
    }
}

} // namespace

void RealClock::delay(double seconds)
{
    if (!(seconds > 0.0))
        return; // zero, negative and NaN waits do nothing
    if (seconds > longestSleepSeconds)
        seconds = longestSleepSeconds;
    delayUntil(now() + seconds);
}

void RealClock::delayUntil(double deadline)
{
    const double left = deadline - now();
    if (!(left > 0.0))
        return;
    accompany(left);
    const double until = std::min(deadline, now() + longestSleepSeconds);
    sleepUntil(processStart + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(until)));
}

double RealClock::now() const { return std::chrono::duration<double>(SteadyClock::now() - processStart).count(); }

void VirtualClock::delay(double seconds)
{
    accompany(0.0);
    waits_.push_back(seconds);
    if (seconds > 0.0 && std::isfinite(seconds))
        now_ += seconds;
}

double VirtualClock::totalWaited() const
{
    return std::accumulate(waits_.begin(), waits_.end(), 0.0, [](double sum, double wait) {
        return wait > 0.0 && std::isfinite(wait) ? sum + wait : sum;
    });
}

void VirtualClock::clear()
{
    // Time keeps running forward; only the record of waits starts afresh.
    waits_.clear();
}

Clock &currentClock() { return *activeClock.load(); }

void setClock(Clock *clock) { activeClock.store(clock ? clock : &realClock); }

void setWaitCompanion(WaitCompanion companion) { waitCompanion.store(companion); }

} // namespace tv

extern "C" void Delay(double seconds) { tv::currentClock().delay(seconds); }
