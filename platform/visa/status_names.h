// The names VISA gives its completion and error codes, for telling a status
// that no text of ours describes: "VI_ERROR_CONN_LOST" says more to whoever
// reads a log than a bare number.
#pragma once

#include "interfaces/visa.h"

namespace tv::visa {

// The VISA name of a standard status, nullptr for any other value (a
// driver's or a vendor's own).
const char *statusName(ViStatus status);

} // namespace tv::visa
