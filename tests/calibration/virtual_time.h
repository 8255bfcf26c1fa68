// A virtual clock for the calibration tests, kept behind functions: the
// clock's header cannot be included beside the shell's.
#pragma once

#include <vector>

namespace calibtest {
void installVirtualClock();
std::vector<double> waits();
double totalWaited();
} // namespace calibtest
