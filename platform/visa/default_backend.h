// The backend in force when none was installed: the simulated bench,
// "libtarvo_sim.so", loaded by name.
#pragma once

#include "platform/visa/backend.h"

namespace tv::visa {

// nullptr when the library or its entry point is missing (said once on stderr).
Backend *defaultBackend();

} // namespace tv::visa
