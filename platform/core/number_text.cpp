#include "platform/core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace tv {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool startsNumber(char c) { return (c >= '0' && c <= '9') || c == '.'; }

template <class Format> std::string printed(double value, Format format, int precision)
{
    // Enough for any double in fixed notation with the precisions used here.
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, format, std::clamp(precision, 0, 60));
    return ec == std::errc() ? std::string(text, end) : std::string();
}

} // namespace

NumberPrefix readNumberPrefix(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    const bool plus = at < text.size() && text[at] == '+';
    if (plus)
        ++at;
    // from_chars takes a minus itself but neither a plus nor "+-"; a number
    // must begin with a digit or a point, which keeps out inf, nan and 0x.
    const std::size_t digits = at < text.size() && text[at] == '-' && !plus ? at + 1 : at;
    if (digits >= text.size() || !startsNumber(text[digits]))
        return {};
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (ec != std::errc() || !std::isfinite(value))
        return {};
    // "0x1p3" would read as a zero followed by letters; hexadecimal is no number.
    const std::size_t used = static_cast<std::size_t>(end - text.data());
    if (used == digits + 1 && text[digits] == '0' && used < text.size() && (text[used] == 'x' || text[used] == 'X'))
        return {};
    return {value, used};
}

std::optional<double> readNumber(std::string_view text)
{
    text = trimmed(text);
    const NumberPrefix number = readNumberPrefix(text);
    if (number.used == 0 || number.used != text.size())
        return std::nullopt;
    return number.value;
}

std::optional<long long> readInteger(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+' && (text.size() < 2 || text[1] != '-'))
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isNonFiniteNumber(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower == "inf" || lower == "infinity" || lower == "nan" || (lower.rfind("nan(", 0) == 0 && lower.back() == ')'))
        return true;
    if (text.empty() || !startsNumber(text.front()))
        return false;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out of range and no negative exponent: too large rather than too small.
    return ec == std::errc::result_out_of_range && end == text.data() + text.size() &&
        lower.find("e-") == std::string::npos;
}

std::string fixedText(double value, int decimals) { return printed(value, std::chars_format::fixed, decimals); }

std::string scientificText(double value, int decimals)
{
    std::string text = printed(value, std::chars_format::scientific, decimals);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

std::string generalText(double value, int precision)
{
    return printed(value, std::chars_format::general, precision == 0 ? 1 : precision);
}

std::string exactText(double value)
{
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string withSign(std::string text, char sign)
{
    if (text.empty() || text.front() != '-')
        text.insert(text.begin(), sign);
    return text;
}

std::string rightAligned(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return text;
}

} // namespace tv
