// The math library with a fuzzed calibration record and fuzzed readings:
// codes stay in 1..65535, texts stay in their 32-character buffers, and a
// check passes only a deviation within its tolerance.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fuzzer/FuzzedDataProvider.h>

#include "math/tarvo_math/tarvo_math.h"

namespace {

constexpr std::size_t textSize = 32;

void expectText(const char *text)
{
    if (std::memchr(text, '\0', textSize) == nullptr)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // The record on the heap, exactly its size, so a read past it is seen.
    auto record = std::make_unique<CalcRecord>();
    in.ConsumeData(record.get(), sizeof(CalcRecord));
    if (in.ConsumeBool())
        record->tag = in.ConsumeBool() ? CALC_TAG : CALC_TAG_OLD;
    const auto mode = in.ConsumeIntegral<std::int16_t>();
    const auto chan = in.ConsumeIntegralInRange<std::int16_t>(-2, CALC_CHANNELS + 1);
    const double value = in.ConsumeFloatingPoint<double>();

    for (const CalcRecord *calc :
         {static_cast<const CalcRecord *>(record.get()), static_cast<const CalcRecord *>(nullptr)}) {
        const std::int32_t code = tarvoMath_val2code(calc, mode, chan, value);
        if (code < 1 || code > 65535)
            std::abort();
    }

    const double measured = in.ConsumeFloatingPoint<double>();
    const double nominal = in.ConsumeFloatingPoint<double>();
    const double tolerance = in.ConsumeFloatingPoint<double>();
    const double base = in.ConsumeFloatingPoint<double>();

    double deviation = -1.0;
    if (tarvoMath_povCheckValueAbs(measured, nominal, tolerance, &deviation) == 0 &&
        !(deviation <= std::fabs(tolerance) * 1.000000001))
        std::abort();

    auto toleranceText = std::make_unique<char[]>(textSize);
    auto deviationText = std::make_unique<char[]>(textSize);
    if (tarvoMath_povCheckValueProc(base, nominal, measured, tolerance, toleranceText.get(), deviationText.get()) ==
            0 &&
        !(tolerance >= 0.0 && std::isfinite(tolerance)))
        std::abort(); // no tolerance to judge against, yet passed
    expectText(toleranceText.get());
    expectText(deviationText.get());
    tarvoMath_povCheckValueProc(base, nominal, measured, tolerance, nullptr, nullptr);
    return 0;
}
