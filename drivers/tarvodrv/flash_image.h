// The calibration image in the module's EEPROM: reading it through the
// serial register and checking it before it replaces the record's tail.
#pragma once

#include "interfaces/visa.h"
#include "math/tarvo_math/tarvo_math.h"

#include <array>
#include <cstdint>

namespace tv::drivers {

using FlashImage = std::array<std::uint16_t, CALC_IMAGE_WORDS>;

// One sequential read from word 0; bits come least significant first, as the
// writer sends them.
ViStatus readFlashImage(ViSession vi, FlashImage &image);

// Every word erased: a memory that was never written.
bool imageBlank(const FlashImage &image);

// A known tag and a checksum that matches the bytes before it.
bool imageValid(const FlashImage &image);

void copyImageToRecord(const FlashImage &image, CalcRecord &calc);

} // namespace tv::drivers
