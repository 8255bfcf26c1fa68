// A VISA backend with one module that answers register accesses at once, so
// a measurement of the EEPROM write sees the program's own work and the VISA
// layer's dispatch, and nothing of a simulated memory.
#pragma once

#include <cstdint>

#include "interfaces/visa.h"

namespace calibbench {

// Installs the backend and opens a session to its module.
ViSession openRegisterModule();
void closeRegisterModule();
std::uint64_t registerAccesses();

} // namespace calibbench
