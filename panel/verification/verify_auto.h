// The automatic verification behind "Старт".
#pragma once

#include "interfaces/visa.h"

namespace verify {

// Every point of the page's quantity on channels 1 to 16, read by the
// multimeter and entered like a manual result.
void runAutomatic(ViSession vi);

} // namespace verify
