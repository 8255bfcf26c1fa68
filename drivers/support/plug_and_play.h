// Status values of the instrument-driver conventions the drivers follow.
#pragma once

#include "interfaces/visa.h"

namespace tv::drivers {

constexpr ViStatus kErrorParameter1 = static_cast<ViStatus>(0xBFFC0001);
inline constexpr ViStatus errorParameter(int n) { return kErrorParameter1 + (n - 1); }
constexpr ViStatus kErrorFailId = static_cast<ViStatus>(0xBFFC0011);
constexpr ViStatus kErrorInvalidResponse = static_cast<ViStatus>(0xBFFC0012);

// Driver-specific statuses start at these offsets.
constexpr ViStatus kInstrumentError = static_cast<ViStatus>(0xBFFA0000);
constexpr ViStatus kInstrumentWarning = static_cast<ViStatus>(0x3FFA0000);

} // namespace tv::drivers
