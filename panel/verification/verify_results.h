// Entering a result: the table row, the tolerance test, the protocol line.
#pragma once

#include <string>

namespace verify {

// One result: table row, tolerance test, protocol line and, when out of
// tolerance, the question whether to go on.
void enterResult(int voltageMode, int channel, double setValue, double reading);
// The third answer to "Не норма" during an automatic series.
inline constexpr const char *kYesForAll = "Да, для всех";

// The protocol part of a result (heading first when due, then the line).
void recordResult(int voltageMode, unsigned short channel, double setValue, double reading, double error, int fault);

// Why a step gave no result: the multimeter took no reading, or the set
// value never reached the module.
enum class NoResult { notMeasured, notSet };

// A step with no result is a fault of its series and is kept like a result:
// a table row and a protocol line that say it was not verified, and why.
void enterNoResult(int voltageMode, int channel, double setValue, NoResult kind, const std::string &why);

} // namespace verify
