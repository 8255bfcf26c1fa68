#include "panel/si/bounded_text.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/core/text.h"

namespace si {

void copyField(char *dst, std::size_t size, const char *src)
{
    if (size == 0)
        return;
    const std::size_t len = src ? tv::utf8PrefixLength(src, size - 1) : 0;
    if (len > 0)
        std::memcpy(dst, src, len);
    dst[len] = '\0';
}

void formatField(char *dst, std::size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = tv::formatText(format, args);
    va_end(args);
    copyField(dst, size, text.c_str());
}

} // namespace si
