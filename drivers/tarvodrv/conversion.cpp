/*
 * Turns a wanted current or voltage into a 16-bit DAC code with the help of the channel's
 * calibration record. Currents, and voltages from 3 V up, go through tarvoMath_val2code; smaller
 * voltages use a straight line worked out here. Every result passes through clampCode.
 */
#include "drivers/tarvodrv/conversion.h"

#include "interfaces/tarvo_registers.h"

#include <algorithm>
#include <cmath>

namespace tv::drivers {

namespace {

constexpr double kFineLimit = 0.05;  // V
constexpr double kDirectLimit = 3.0; // V

bool calibrated(const CalcRecord &calc) { return calc.tag == CALC_TAG || calc.tag == CALC_TAG_OLD; }

std::uint16_t clampCode(double code)
{
    // Written as a negation so that NaN also ends up as 1. The cast below drops the fraction: 7.9
    // gives 7.
    if (!(code >= 1.0))
        return 1;
    return static_cast<std::uint16_t>(std::min(code, 65535.0));
}

// The code on the line through two calibration points of range 1, or on the
// nominal law when the record cannot give a line.
double lineCode(const CalcRecord &calc, int ch, int a, int b, double v, double nominalSlope)
{
    const double pa = calc.point[ch][1][a];
    const double pb = calc.point[ch][1][b];
    // Two points at the same value, or a NaN, would spoil the division below.
    if (!calibrated(calc) || !(std::fabs(pa - pb) > 1e-9))
        return reg::kCodeZero + v * nominalSlope;
    const double ca = calc.code[ch][1][a];
    const double cb = calc.code[ch][1][b];
    // With points (2 V, 40000) and (-2 V, 20000), v = 1 gives 20000 + 3 * 20000 / 4 = 35000.
    return cb + (v - pb) * (ca - cb) / (pa - pb);
}

} // namespace

std::uint16_t currentCode(const CalcRecord &calc, int channelIndex, double milliamps)
{
    return clampCode(tarvoMath_val2code(&calc, 0, static_cast<int16_t>(channelIndex), -milliamps));
}

VoltageSetting voltageSetting(const CalcRecord &calc, int channelIndex, double volts)
{
    const int ch = channelIndex;
    if (std::fabs(volts) >= kDirectLimit)
        return {clampCode(tarvoMath_val2code(&calc, 1, static_cast<int16_t>(ch), volts)), false};
    // The offset shifts only the value put on the line; the path is chosen by the volts asked for.
    const double v = volts - calc.offset[ch][1];
    if (std::fabs(volts) <= kFineLimit) {
        const double slope = reg::kCodesPerUnit / reg::kFineAttenuation;
        return {clampCode(std::round(lineCode(calc, ch, 1, 2, v, slope))), true};
    }
    return {clampCode(std::round(lineCode(calc, ch, 0, 3, v, reg::kCodesPerUnit))), false};
}

} // namespace tv::drivers
