// The pieces of our viQueryf subset: a write format of literal text, and a
// reply that did not fit, whose rest is read and dropped so that the next
// exchange starts clean.
#pragma once

#include "platform/visa/visa_calls.h"

#include <string>

namespace tv::visa {

// Literal text with "%%" for a percent sign; false for any other conversion.
bool expandLiteralFormat(const char *format, std::string &out);

// Reads the rest of the message now pending on vi and drops it; past a bound,
// or when a read fails, clears the device instead. VI_SUCCESS either way,
// unless the clear fails too.
ViStatus dropRestOfMessage(const VisaCalls &calls, ViSession vi);

} // namespace tv::visa
