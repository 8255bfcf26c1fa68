#include "panel/database/connection.h"

#include <string>

#include "platform/core/number_text.h"

namespace db {

void Connection::rollback() noexcept
{
    try {
        exec("ROLLBACK");
    } catch (...) {
        // A connection that went away has rolled back by itself.
    }
}

bool isNull(const Value &value) { return std::holds_alternative<std::monostate>(value); }

std::string text(const Value &value)
{
    if (const auto *s = std::get_if<std::string>(&value))
        return *s;
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (const auto *d = std::get_if<double>(&value))
        return tv::exactText(*d);
    return {};
}

std::int64_t integer(const Value &value)
{
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return *i;
    if (const auto *d = std::get_if<double>(&value))
        return static_cast<std::int64_t>(*d);
    if (const auto *s = std::get_if<std::string>(&value)) {
        if (const auto number = tv::readInteger(*s))
            return *number;
        throw Error(Failure::Refused, "not an integer: \"" + *s + "\"");
    }
    return 0;
}

double real(const Value &value)
{
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*i);
    if (const auto *s = std::get_if<std::string>(&value)) {
        if (const auto number = tv::readNumber(*s))
            return *number;
        throw Error(Failure::Refused, "not a number: \"" + *s + "\"");
    }
    return 0.0;
}

} // namespace db
