// Numbers as text, the same in every locale. Qt sets the process locale from
// the desktop, and a program that loads our VISA library or drivers may set
// its own; a reading, a bench file or a database row must mean the same
// number under any of them. Every number the product reads or writes as text
// goes through here (std::from_chars and std::to_chars); the C library's
// locale-dependent conversions are not used anywhere else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// The number at the start of text, after any blanks, as strtod reads it in
// the C locale but decimal and finite only (no infinities, NaN, hexadecimal
// or values out of a double's range): used is how many characters it took,
// 0 when there is none.
struct NumberPrefix {
    double value = 0.0;
    std::size_t used = 0;
};
NumberPrefix readNumberPrefix(std::string_view text);

// The whole text, blanks around it allowed, as a finite decimal number.
std::optional<double> readNumber(std::string_view text);
// The whole text as a decimal integer (sign allowed), blanks around it allowed.
std::optional<long long> readInteger(std::string_view text);

// Whether the whole text is a number a double cannot hold as a finite value:
// inf, infinity or nan in any letter case, or a decimal too large; for
// telling such a value from text that is no number at all.
bool isNonFiniteNumber(std::string_view text);

// printf's "%.<decimals>f", "%.<decimals>E" and "%.<precision>g".
std::string fixedText(double value, int decimals);
std::string scientificText(double value, int decimals);
std::string generalText(double value, int precision = 6);
// The shortest text that reads back as the same double.
std::string exactText(double value);

// printf's flags and width on such a text: a sign before a number that has
// none ('+' or ' '), and the text right-aligned in width characters.
std::string withSign(std::string text, char sign = '+');
std::string rightAligned(std::string text, std::size_t width);

} // namespace tv
