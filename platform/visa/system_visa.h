// A system VISA library: loaded by file name or path, every call of our
// subset resolved once.
#pragma once

#include "platform/visa/visa_calls.h"

#include <string>

namespace tv::visa {

// True when the library loaded and offers every call; the library stays
// loaded for the life of the process. Otherwise message says what is missing.
// viClear alone may be missing: then the library is used, a clear answers
// VI_ERROR_NSUP_OPER, and message says so.
bool loadSystemVisa(const std::string &library, VisaCalls &calls, std::string &message);

} // namespace tv::visa
