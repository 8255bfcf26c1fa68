// A VISA backend with one module that answers register accesses at once, so
// a measurement of the EEPROM write sees the program's own work and the VISA
// layer's dispatch, and nothing of a simulated memory.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "interfaces/visa.h"

namespace calibbench {

// Installs the backend and opens a session to its module; when that fails,
// the benchmark is skipped with the reason and 0 comes back.
ViSession openRegisterModule(benchmark::State &state);
void closeRegisterModule();
std::uint64_t registerAccesses();
// Writes a full calibration image, every word the same pattern.
ViStatus writeFullImage(ViSession session);

} // namespace calibbench
