// The EEPROM write of a full calibration image with its waits taking no
// time: what remains is the program's own work per register access.
#include <benchmark/benchmark.h>

#include "benchmarks/calibration/register_module.h"
#include "platform/core/clock.h"

static void BM_WriteFullImageVirtualClock(benchmark::State &state)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    const ViSession session = calibbench::openRegisterModule(state);
    if (!session)
        return;
    const auto before = calibbench::registerAccesses();
    for (auto _ : state) {
        clock.clear();
        if (calibbench::writeFullImage(session) != VI_SUCCESS) {
            state.SkipWithError("write failed");
            break;
        }
    }
    const double writes = static_cast<double>(state.iterations());
    state.counters["accesses_per_write"] = static_cast<double>(calibbench::registerAccesses() - before) / writes;
    state.counters["mandated_wait_s"] = clock.totalWaited();
    state.counters["per_access"] = benchmark::Counter(static_cast<double>(calibbench::registerAccesses() - before),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    calibbench::closeRegisterModule();
}
BENCHMARK(BM_WriteFullImageVirtualClock)->Unit(benchmark::kMillisecond);
