#include "panel/si/bounded_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace si {

namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

void copyField(char *dst, std::size_t size, const char *src)
{
    if (size == 0)
        return;
    std::size_t len = src ? std::strlen(src) : 0;
    if (len >= size) {
        len = size - 1;
        // Back off to the lead byte of a sequence that would be split.
        while (len > 0 && isContinuationByte(static_cast<unsigned char>(src[len])))
            --len;
    }
    if (len > 0)
        std::memcpy(dst, src, len);
    dst[len] = '\0';
}

void formatField(char *dst, std::size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (needed > 0) {
        text.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(needed));
    }
    va_end(again);
    copyField(dst, size, text.c_str());
}

} // namespace si
