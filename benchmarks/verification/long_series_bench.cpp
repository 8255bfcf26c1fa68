// Processor time of automatic voltage runs of 16 and of 256 points (256 and
// 4096 result rows) on a virtual clock, with the window's views kept up to
// date offscreen as in a headless run. A row should cost the same however
// many came before it: the ratio of the two is 16 when it does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "benchmarks/verification/run_watch.h"
#include "platform/core/clock.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/script.h"

int WinMain(void *instance, void *previousInstance, char *commandLine, int show);
void registerAllCallbacks();

namespace {

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A fresh folder on the quick bench with a points file of `points` voltage
// points, all within the module's range.
void prepareFolder(int points)
{
    verifybench::enterFreshFolder(VERIFY_BENCH_FILE);
    std::ofstream ini("tarvopoints.ini");
    ini << "[U]\n";
    for (int p = 0; p < points; ++p) {
        char line[64];
        std::snprintf(line, sizeof line, "p%d = %.3f\n", p, -9.5 + 19.0 * p / points);
        ini << line;
    }
}

std::string scriptFor(int rows)
{
    return "press SI OK\n"
           "menu MNU_SELECT_HP1412\n"
           "press SI OK\n"
           "tab MP PP\n"
           "answer-all \"Не норма\" yes\n"
           "answer-all \"ТАРВО\" ok\n"
           "check PP auto_p on\n"
           "press PP SET\n"
           "answer yes\n"
           "expect-rows PP TABLE_U " +
        std::to_string(rows) +
        "\n"
        "menu MNU_EXIT\n"
        "answer yes\n";
}

double runSeconds[2];

void AutomaticRunOfPoints(benchmark::State &state)
{
    const int points = static_cast<int>(state.range(0));
    static int argc = 1;
    static char name[] = "bench_verification_long_series";
    static char *argv[] = {name, nullptr};
    static ui::qt::Application app(argc, argv, ui::qt::Application::Mode::Offscreen);
    ui::setPictureRenderer(&app.renderer());
    registerAllCallbacks();
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    double start = 0.0, used = 0.0;
    verifybench::watchRuns([&] { start = processorSeconds(); }, [&] { used = processorSeconds() - start; });
    for (auto _ : state) {
        state.PauseTiming();
        prepareFolder(points);
        ui::ScriptedOperator op(scriptFor(points * 16), "benchmark script");
        ui::setFrontend(&op);
        state.ResumeTiming();
        try {
            WinMain(nullptr, nullptr, nullptr, 0);
        } catch (const ui::ScriptStopped &stop) {
            state.SkipWithError(stop.what());
        }
        ui::setFrontend(nullptr);
        state.SetIterationTime(used);
    }
    verifybench::stopWatching();
    state.counters["rows"] = points * 16;
    state.counters["cpu_s"] = used;
    runSeconds[points == 256 ? 1 : 0] = used;
    if (points == 256 && runSeconds[0] > 0.0)
        state.counters["cpu_4096_per_256"] = used / runSeconds[0];
}
BENCHMARK(AutomaticRunOfPoints)->Arg(16)->Arg(256)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
