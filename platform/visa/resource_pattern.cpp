#include "platform/visa/resource_pattern.h"

#include <cctype>
#include <cstring>

namespace tv::visa {

std::optional<ResourcePattern> ResourcePattern::compile(const std::string &expression)
{
    if (expression.empty())
        return std::nullopt;
    // Every character outside the VISA operators becomes a literal, so no
    // expression can reach the regular-expression engine's own syntax.
    std::string regex;
    bool inSet = false;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (inSet) {
            if (c == ']')
                inSet = false;
            if (c == '\\' || (c == '[' && i + 1 < expression.size() && expression[i + 1] == ':'))
                regex += '\\';
            regex += c;
            continue;
        }
        switch (c) {
        case '?': regex += '.'; break;
        case '*':
        case '+':
        case '|':
        case '(':
        case ')': regex += c; break;
        case '[':
            inSet = true;
            regex += c;
            if (i + 1 < expression.size() && expression[i + 1] == '^')
                regex += expression[++i];
            break;
        case '\\':
            if (++i >= expression.size())
                return std::nullopt;
            if (!std::isalnum(static_cast<unsigned char>(expression[i])))
                regex += '\\';
            regex += expression[i];
            break;
        case '{':
        case '}':
            // Attribute expressions are not offered.
            return std::nullopt;
        default:
            if (std::strchr(".^$]", c))
                regex += '\\';
            regex += c;
        }
    }
    if (inSet)
        return std::nullopt;
    try {
        return ResourcePattern(std::regex(regex, std::regex::ECMAScript | std::regex::icase));
    } catch (const std::regex_error &) {
        return std::nullopt;
    }
}

bool ResourcePattern::matches(const std::string &resourceName) const { return std::regex_match(resourceName, regex_); }

} // namespace tv::visa
