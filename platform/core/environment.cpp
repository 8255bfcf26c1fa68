#include "platform/core/environment.h"

#include <cstdlib>

namespace tv {

std::optional<std::string> environment(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

bool environmentSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

} // namespace tv
