// Cost of one call of each exported function, in ns.
#include "math/tarvo_math/tarvo_math.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

CalcRecord calibratedRecord()
{
    CalcRecord record;
    std::memset(&record, 0, sizeof record);
    record.tag = CALC_TAG;
    const double current[CALC_POINTS] = {-9.8, -0.05, 0.05, 9.8};
    const double voltage[CALC_POINTS] = {9.8, 3.1, -3.1, -9.8};
    for (int ch = 0; ch < CALC_CHANNELS; ++ch)
        for (int i = 0; i < CALC_POINTS; ++i) {
            record.point[ch][0][i] = current[i];
            record.point[ch][2][i] = voltage[i];
            record.code[ch][0][i] = static_cast<uint16_t>(32768 + 3276.7 * current[i]);
            record.code[ch][2][i] = static_cast<uint16_t>(32768 + 3276.7 * voltage[i]);
        }
    return record;
}

void Val2Code(benchmark::State &state)
{
    const CalcRecord record = calibratedRecord();
    const int16_t mode = static_cast<int16_t>(state.range(0));
    double value = -9.9;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvoMath_val2code(&record, mode, 7, value));
        value = value > 9.9 ? -9.9 : value + 0.37;
    }
}
BENCHMARK(Val2Code)->ArgName("voltage")->Arg(0)->Arg(1);

void PovCheckValueAbs(benchmark::State &state)
{
    double measured = 9.9985;
    double deviation = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvoMath_povCheckValueAbs(measured, 10.0, 0.002, &deviation));
        measured = measured > 10.0015 ? 9.9985 : measured + 0.0001;
    }
}
BENCHMARK(PovCheckValueAbs);

void PovCheckValueProc(benchmark::State &state)
{
    char toleranceText[32];
    char deviationText[32];
    double measured = 4.95;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvoMath_povCheckValueProc(10.0, 5.0, measured, 0.2, toleranceText, deviationText));
        benchmark::ClobberMemory();
        measured = measured > 5.05 ? 4.95 : measured + 0.0013;
    }
}
BENCHMARK(PovCheckValueProc);

} // namespace
