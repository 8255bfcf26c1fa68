// Reading the process environment: the one place that calls getenv.
#pragma once

#include <optional>
#include <string>

namespace tv {

// The variable's value; nothing when it is not set.
std::optional<std::string> environment(const char *name);
// Set and not empty.
bool environmentSet(const char *name);

} // namespace tv
