// The file that keeps a simulated EEPROM's words between runs: 1024 words,
// little-endian, 2048 bytes.
#pragma once

#include "sim/instruments/microwire_eeprom.h"

#include <string>

namespace tv::sim {

// A blank (erased) memory when the file does not exist; BenchError when it
// exists but is not an EEPROM image.
MicrowireEeprom::Contents loadEepromState(const std::string &path);
// Replaces the file as a whole; false (with reason) when it cannot be written.
bool saveEepromState(const std::string &path, const MicrowireEeprom::Contents &contents, std::string &reason);

} // namespace tv::sim
