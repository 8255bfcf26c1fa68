// Text into fixed-size record fields: always terminated, never past the field,
// and never cut through a UTF-8 sequence.
#pragma once

#include <cstddef>

namespace si {

// Copies at most size-1 bytes of src into dst (size > 0).
void copyField(char *dst, std::size_t size, const char *src);
// printf into a field with the same guarantees.
void formatField(char *dst, std::size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

} // namespace si
