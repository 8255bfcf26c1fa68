// A whole automatic voltage verification (12 points x 16 channels) on the
// simulated bench, timed from "Старт" to the end of the run.
//
// bench_verification_run: virtual clock, so the time is the program's own
// work per run (one run a process: the program starts once). optin_bench_verification_realclock (built from the same file
// with VERIFY_REAL_CLOCK): the real clock, about 32 s a run; it reports the
// run's wall time against the waits it asked for.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "benchmarks/verification/run_watch.h"
#include "platform/core/clock.h"

void registerAllCallbacks();

namespace {

using Wall = std::chrono::steady_clock;

// Passes every wait on to the clock underneath and adds up those made while
// a run is under way.
class CountingClock final : public tv::Clock {
public:
    explicit CountingClock(tv::Clock &inner) : inner_(inner) {}
    void delay(double seconds) override
    {
        const double deadline = inner_.now() + seconds;
        inner_.delay(seconds);
        note(seconds, deadline);
    }
    void delayUntil(double deadline) override
    {
        const double seconds = deadline - inner_.now();
        inner_.delayUntil(deadline);
        note(seconds, deadline);
    }
    double now() const override { return inner_.now(); }
    bool counting = false;
    double waited = 0.0;
    double late = 0.0; // past the deadlines, in all
    long calls = 0;

private:
    void note(double seconds, double deadline)
    {
        if (counting && seconds > 0.0) {
            waited += seconds;
            late += inner_.now() - deadline;
            ++calls;
        }
    }

    tv::Clock &inner_;
};

void AutomaticVoltageRun(benchmark::State &state)
{
    registerAllCallbacks();
#ifdef VERIFY_REAL_CLOCK
    tv::RealClock base;
#else
    tv::VirtualClock base;
#endif
    CountingClock clock(base);
    tv::ScopedClock scoped(clock);
    Wall::time_point start;
    double runSeconds = 0.0;
    verifybench::watchRuns(
        [&] {
            clock.counting = true;
            start = Wall::now();
        },
        [&] {
            runSeconds = std::chrono::duration<double>(Wall::now() - start).count();
            clock.counting = false;
        });

    double totalRun = 0.0, totalWaited = 0.0, totalLate = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        verifybench::enterFreshFolder(VERIFY_BENCH_FILE);
        clock.waited = 0.0;
        clock.late = 0.0;
        clock.calls = 0;
        runSeconds = 0.0;
        state.ResumeTiming();
        const std::string stopped = verifybench::runProgramOnce();
        state.PauseTiming();
        if (!stopped.empty())
            state.SkipWithError(stopped.c_str());
        state.SetIterationTime(runSeconds);
        totalRun += runSeconds;
        totalWaited += clock.waited;
        totalLate += clock.late;
        state.ResumeTiming();
    }
    verifybench::stopWatching();

    const double runs = static_cast<double>(state.iterations());
    state.counters["run_s"] = totalRun / runs;
    state.counters["waits_s"] = totalWaited / runs;
    state.counters["mandated_s"] = verifybench::mandatedWaits;
    state.counters["wait_calls"] = static_cast<double>(clock.calls);
    state.counters["late_s"] = totalLate / runs;
#ifdef VERIFY_REAL_CLOCK
    // Wall time against every wait made during the run (the program's own and
    // the simulated meter's reading time), and against the program's alone.
    state.counters["wall_per_wait"] = totalRun / totalWaited;
    state.counters["wall_per_mandated"] = totalRun / runs / verifybench::mandatedWaits;
    // Where the rest went: woken past the deadlines (late_s), or working
    // between waits.
    state.counters["work_s"] = (totalRun - totalWaited - totalLate) / runs;
#endif
}

#ifdef VERIFY_REAL_CLOCK
BENCHMARK(AutomaticVoltageRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
#else
BENCHMARK(AutomaticVoltageRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
