// What writing the results file costs an automatic verification run: the
// whole voltage run (12 points x 16 channels) on the simulated bench, with a
// second copy of the program's results file writer beside the program's own,
// timed call by call. The run's time is the program's own work (virtual
// clock, waits pass at once); the counters give the writer's share of that,
// and of the run as the operator lives it (own work plus the mandated waits).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "benchmarks/verification/run_watch.h"
#include "panel/results/journal.h"
#include "panel/results/results_file.h"
#include "platform/core/clock.h"
#include "platform/ui/script.h"

int WinMain(void *instance, void *previousInstance, char *commandLine, int show);
void registerAllCallbacks();

namespace {

using Wall = std::chrono::steady_clock;

const char *script = R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
answer-all "Не норма" yes
check PP auto_p on
press PP SET
answer yes
expect-popup "Поверка напряжения завершена,\nнеисправностей не обнаружено."
expect-rows PP TABLE_U 192
menu MNU_EXIT
answer yes
)";

// The waits the run asks for itself, as in the automatic-run benchmark.
constexpr int steps = 12 * 16;
constexpr double mandatedWaits = 0.05 + steps * (3 * 0.05) + steps * 0.005;

// The program's writer, once more, with a stopwatch around every call.
class TimedFiles final : public results::JournalListener {
public:
    explicit TimedFiles(std::string stamp) : files_(std::move(stamp)) {}
    void rowAdded(const results::Job &job, const results::Series &series,
                  const results::Row &row) override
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

void prepareFolder()
{
    char pattern[] = "/tmp/tarvo-results-bench-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made || chdir(made) != 0)
        std::abort();
    setenv("TARVO_STATE_DIR", made, 1);
    setenv("TARVO_BENCH", RESULTS_BENCH_FILE, 1);
}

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
        prepareFolder();
        TimedFiles timed("bench-copy");
        results::journal().addListener(&timed);
        ui::ScriptedOperator op(script, "benchmark script");
        ui::setFrontend(&op);
        state.ResumeTiming();
        try {
            WinMain(nullptr, nullptr, nullptr, 0);
        } catch (const ui::ScriptStopped &stop) {
            state.SkipWithError(stop.what());
        }
        state.PauseTiming();
        ui::setFrontend(nullptr);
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
    state.counters["csv_per_run"] = totalWriter / runs / (totalRun / runs + mandatedWaits);
}

BENCHMARK(AutomaticRunWithResultsFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
