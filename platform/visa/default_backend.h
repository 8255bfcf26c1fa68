// The backend in force when none was installed: a library loaded by name,
// TARVO_VISA_BACKEND or else the simulated bench "libtarvo_sim.so".
#pragma once

#include "platform/visa/backend.h"

namespace tv::visa {

// nullptr when the library or its entry point is missing (said once on stderr).
Backend *defaultBackend();

} // namespace tv::visa
