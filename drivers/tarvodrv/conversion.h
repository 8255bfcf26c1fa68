// Set values to DAC codes from the calibration record.
//
// Currents use range 0 (the record keeps them with inverted sign). Voltages
// take one of three paths: |v| <= 0.05 V the attenuated path, calibrated by
// the two small points of range 1; below 3 V the direct path on the line
// through the outer points of range 1; from 3 V range 2.
#pragma once

#include "math/tarvo_math/tarvo_math.h"

#include <cstdint>

namespace tv::drivers {

struct VoltageSetting {
    std::uint16_t code;
    bool fine; // through the x0.3 attenuator
};

std::uint16_t currentCode(const CalcRecord &calc, int channelIndex, double milliamps);
VoltageSetting voltageSetting(const CalcRecord &calc, int channelIndex, double volts);

} // namespace tv::drivers
