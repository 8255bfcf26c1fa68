/*
 * Turns replies of the house language into numbers or an error code, and numbers into parameter
 * text.
 */
#include "sim/instruments/meter_language.h"

#include "platform/core/number_text.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace tv::sim {

// Values are appended, even those before a bad field, so pass an empty vector.
bool houseReadings(const std::string &reply, std::vector<double> &values)
{
    std::istringstream in(reply);
    std::string field;
    while (std::getline(in, field, ',')) {
        const std::optional<double> v = readNumber(field);
        if (!v)
            return false;
        values.push_back(*v);
    }
    return !values.empty();
}

int houseError(const std::string &reply)
{
    if (reply.rfind("ERR ", 0) != 0)
        return 0;
    const int code = std::atoi(reply.c_str() + 4);
    // "ERR " without a positive number still counts as error 1, since 0 means no error.
    return code > 0 ? code : 1;
}

std::string houseNumber(double value)
{
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    return exactText(value);
}

} // namespace tv::sim
