// The simulated bench as a test sees it, behind functions: its headers
// cannot be included beside the shell's.
#pragma once

#include <cstdint>
#include <string>

namespace calibtest {

// Forgets the bench; the next VISA call loads it again from TARVO_BENCH.
void restartBench();
// A word of a module's EEPROM; 0xDEAD when there is no such module.
std::uint16_t eepromWord(const std::string &resource, unsigned address);

} // namespace calibtest
