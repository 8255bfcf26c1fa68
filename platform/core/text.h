// Text helpers the whole program shares. Letter case is ASCII only: what is
// compared without case are resource, file and field names, never operator
// texts. Cuts never split a UTF-8 character.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace tv {

std::string asciiLower(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool endsWithNoCase(std::string_view text, std::string_view suffix);

// Length of the longest prefix of text that is at most limit bytes and does
// not end inside a multi-byte character.
std::size_t utf8PrefixLength(std::string_view text, std::size_t limit);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view text);

// vsnprintf into a string of whatever length it needs; empty on a format error.
std::string formatText(const char *format, va_list args);

} // namespace tv
