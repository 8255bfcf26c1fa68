// The cost of the stand-ins themselves, with the clock virtual so that the
// integration time of a reading does not count: one output setting through
// the source driver, one reading through a multimeter driver.
#include "interfaces/tarvodrv.h"
#include "interfaces/voltra.h"
#include "platform/core/clock.h"
#include "platform/visa/backend.h"
#include "sim/instruments/bench_control.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class Bench {
public:
    Bench()
    {
        char pattern[] = "/tmp/tarvo-sim-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern) ? pattern : "/tmp";
        tv::sim::useBench("", folder_);
        tarvodrv_init("VXI0::8::INSTR", 1, 1, &source);
        voltra_init("VXI0::16::INSTR", 1, 1, &meter);
        voltra_voltDcNplc(meter, 100.0);
        tarvodrv_config(source, 1, 1.0, 5.0, 1);
        tarvodrv_switch(source, 1, 1);
    }
    ~Bench()
    {
        voltra_close(meter);
        tarvodrv_close(source);
        tv::visa::closeAllSessions();
        std::filesystem::remove_all(folder_);
    }

    ViSession source = VI_NULL;
    ViSession meter = VI_NULL;

private:
    std::string folder_;
};

void OutputSetting(benchmark::State &state)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    Bench bench;
    double volts = 0.0;
    for (auto _ : state) {
        volts = volts > 9.0 ? -9.0 : volts + 0.37;
        benchmark::DoNotOptimize(tarvodrv_config(bench.source, 7, 1.0, volts, 1));
    }
}
BENCHMARK(OutputSetting);

void Reading(benchmark::State &state)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    Bench bench;
    double value = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(voltra_measure_Q(bench.meter, voltra_CONF_VOLT_DC, &value));
        clock.clear();
    }
}
BENCHMARK(Reading);

} // namespace

BENCHMARK_MAIN();
