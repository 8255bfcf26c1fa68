#include "platform/core/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

namespace tv {

namespace {

using SteadyClock = std::chrono::steady_clock;

const SteadyClock::time_point processStart = SteadyClock::now();

// Far beyond any wait the program asks for, and still safe to convert to
// nanoseconds without overflow.
constexpr double longestSleepSeconds = 1.0e9;

RealClock realClock;
std::atomic<Clock *> activeClock{&realClock};

} // namespace

void RealClock::delay(double seconds)
{
    if (!(seconds > 0.0))
        return; // zero, negative and NaN waits do nothing
    if (seconds > longestSleepSeconds)
        seconds = longestSleepSeconds;
    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9)));
}

double RealClock::now() const
{
    return std::chrono::duration<double>(SteadyClock::now() - processStart).count();
}

void VirtualClock::delay(double seconds)
{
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

Clock &currentClock()
{
    return *activeClock.load();
}

void setClock(Clock *clock)
{
    activeClock.store(clock ? clock : &realClock);
}

} // namespace tv

extern "C" void Delay(double seconds)
{
    tv::currentClock().delay(seconds);
}
