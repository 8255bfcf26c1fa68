// What the panel program does with the module, done the same way here so the
// bench can be tested against it: default record contents, and the EEPROM
// writer that works register by register through VISA.
#pragma once

#include "interfaces/visa.h"
#include "math/tarvo_math/tarvo_math.h"

#include <cstdint>

namespace simtest {

// Nominal calibration points per range (range 0 in mA, the others in V).
extern const double kNominalPoints[3][4];

// Points and codes of a record without a valid tag, as the program fills them.
void fillDefaults(CalcRecord &calc);

// Writes count words to EEPROM addresses 0..count-1, the checksum into the
// last two words first. 0 or the first negative VISA status.
ViStatus writeFlash(ViSession vi, std::uint16_t *words, int count);

// The words of a record's EEPROM image.
inline std::uint16_t *imageWords(CalcRecord &calc)
{
    return reinterpret_cast<std::uint16_t *>(reinterpret_cast<std::uint8_t *>(&calc) + CALC_IMAGE_OFFSET);
}

} // namespace simtest
