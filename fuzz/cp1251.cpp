// The code-page conversions keep their promise on any bytes: one output
// character for every input character or stray byte, and every '?' that the
// input did not hold is counted.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/cp1251.h"

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Characters of a UTF-8 text, each invalid sequence counted as the converter
// counts it (by its lead byte's length when the continuation bytes are there).
std::size_t characters(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        if (lead >= 0xF5 || length > text.size() - i)
            length = 1;
        for (std::size_t k = 1; k < length; ++k)
            if (!continuation(static_cast<unsigned char>(text[i + k])))
                length = 1;
        i += length;
    }
    return n;
}

std::size_t marks(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text)
        n += c == '?';
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    int unmappable = -1;
    const std::string narrow = tv::utf8ToCp1251(bytes, &unmappable);
    if (narrow.size() != characters(bytes))
        std::abort(); // a character was dropped or split
    if (unmappable < 0 || marks(narrow) != marks(bytes) + static_cast<std::size_t>(unmappable))
        std::abort(); // a '?' nobody counted

    const std::string wide = tv::cp1251ToUtf8(bytes);
    if (characters(wide) != bytes.size())
        std::abort(); // not one character per byte
    // And back: every byte the code page defines comes back as it was.
    int lost = -1;
    const std::string back = tv::utf8ToCp1251(wide, &lost);
    if (lost != 0 || back.size() != bytes.size())
        std::abort();
    for (std::size_t i = 0; i < size; ++i)
        if (back[i] != bytes[i] && back[i] != '?')
            std::abort();
    return 0;
}
