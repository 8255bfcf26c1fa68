// The verification points and the limits results are judged against.
#pragma once

#include <string>

namespace verify {

// The built-in points and limits, as a new program run finds them.
void restoreBuiltInPoints();
// Why the points file left the list of a quantity empty; empty when unknown.
std::string emptyListText(int voltageMode);

// Limit a result is judged against: current always uses MaxDeltaI, voltage
// switches limits at a magnitude of 2.01 V.
double limitFor(int voltageMode, double setValue);
// An error equal to the limit passes; the tiny margin keeps a decimal
// "equal" (1.002 - 1.0 against 0.002) from failing on binary rounding.
bool outOfTolerance(double error, double limit);

} // namespace verify
