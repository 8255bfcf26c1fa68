// What writing the results file costs an automatic verification run: the
// whole voltage run (12 points x 16 channels) on the simulated bench, with a
// second copy of the program's results file writer beside the program's own,
// timed call by call. The run's time is the program's own work (virtual
// clock, waits pass at once); the counters give the writer's share of that,
// and of the run as the operator lives it (own work plus the mandated waits).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "benchmarks/verification/run_watch.h"
#include "panel/results/journal.h"
#include "panel/results/results_file.h"
#include "platform/core/clock.h"

void registerAllCallbacks();

namespace {

using Wall = std::chrono::steady_clock;

// The program's writer, once more, with a stopwatch around every call.
class TimedFiles final : public results::JournalListener {
public:
    explicit TimedFiles(std::string stamp) : files_(std::move(stamp)) {}
    void rowAdded(const results::Job &job, const results::Series &series, const results::Row &row) override
    {
        const Wall::time_point start = Wall::now();
        files_.rowAdded(job, series, row);
        spent += std::chrono::duration<double>(Wall::now() - start).count();
        ++rows;
    }
    double spent = 0.0;
    long rows = 0;

private:
    results::ResultsFiles files_;
};

void AutomaticRunWithResultsFile(benchmark::State &state)
{
    registerAllCallbacks();
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    Wall::time_point start;
    double runSeconds = 0.0;
    verifybench::watchRuns([&] { start = Wall::now(); },
                           [&] { runSeconds = std::chrono::duration<double>(Wall::now() - start).count(); });

    double totalRun = 0.0, totalWriter = 0.0;
    long rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        verifybench::enterFreshFolder(RESULTS_BENCH_FILE);
        TimedFiles timed("bench-copy");
        results::journal().addListener(&timed);
        state.ResumeTiming();
        const std::string stopped = verifybench::runProgramOnce();
        state.PauseTiming();
        if (!stopped.empty())
            state.SkipWithError(stopped.c_str());
        results::journal().removeListener(&timed);
        state.SetIterationTime(runSeconds);
        totalRun += runSeconds;
        totalWriter += timed.spent;
        rows += timed.rows;
        state.ResumeTiming();
    }
    verifybench::stopWatching();

    const double runs = static_cast<double>(state.iterations());
    state.counters["run_s"] = totalRun / runs;
    state.counters["csv_s"] = totalWriter / runs;
    state.counters["csv_rows"] = static_cast<double>(rows) / runs;
    // The writer's share of the program's own work, and of the whole run.
    state.counters["csv_per_own_work"] = totalWriter / totalRun;
    state.counters["csv_per_run"] = totalWriter / runs / (totalRun / runs + verifybench::mandatedWaits);
}

BENCHMARK(AutomaticRunWithResultsFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
