// The EEPROM write of a full image on the real clock, against the sum of
// the waits the memory demands (12 ms per word and for the enable). Slow by nature: built
// apart and run only when asked for.
#include <benchmark/benchmark.h>

#include "benchmarks/calibration/register_module.h"
#include "math/tarvo_math/tarvo_math.h"
#include "platform/core/clock.h"

namespace {

// The waits the memory demands: the enable's and 12 ms for every word.
constexpr double mandatedSeconds = (CALC_IMAGE_WORDS + 1) * (0.001 + 0.011);

// Sleeps for real and adds up what was asked for.
class CountingClock final : public tv::Clock {
public:
    void delay(double seconds) override { delayUntil(real_.now() + seconds); }
    void delayUntil(double deadline) override
    {
        asked_ += deadline - real_.now();
        real_.delayUntil(deadline);
        late_ += real_.now() - deadline;
    }
    double now() const override { return real_.now(); }
    double asked() const { return asked_; }
    double late() const { return late_; } // past the deadlines, in all

private:
    tv::RealClock real_;
    double asked_ = 0.0;
    double late_ = 0.0;
};

} // namespace

static void BM_WriteFullImageRealClock(benchmark::State &state)
{
    CountingClock clock;
    tv::ScopedClock scoped(clock);
    const ViSession session = calibbench::openRegisterModule(state);
    if (!session)
        return;
    double elapsed = 0.0;
    for (auto _ : state) {
        const double start = clock.now();
        calibbench::writeFullImage(session);
        elapsed += clock.now() - start;
    }
    const double writes = static_cast<double>(state.iterations());
    state.counters["asked_wait_s"] = clock.asked() / writes;
    state.counters["mandated_wait_s"] = mandatedSeconds;
    state.counters["elapsed_s"] = elapsed / writes;
    state.counters["over_mandated"] = elapsed / writes / mandatedSeconds;
    // Where the rest went: woken past the deadlines, or working between waits.
    state.counters["late_s"] = clock.late() / writes;
    state.counters["work_s"] = (elapsed - clock.asked() - clock.late()) / writes;
    calibbench::closeRegisterModule();
}
BENCHMARK(BM_WriteFullImageRealClock)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
