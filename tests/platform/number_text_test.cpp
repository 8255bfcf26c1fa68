// Numbers as text read and written alike under every locale: the whole
// binary runs under a Russian one (decimal comma), and what the number
// module writes is what printf writes in the C locale.
#include "platform/core/number_text.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace {

// printf in the C locale, whatever the process's locale is.
std::string cPrintf(const char *format, ...)
{
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t before = uselocale(c);
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    uselocale(before);
    freelocale(c);
    return text;
}

TEST(NumberText, ReadsWhatTheInstrumentsAndFilesWrite)
{
    struct Case {
        const char *text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"0.883", 0.883},
        {"+1.01470E+00", 1.0147},
        {"-9.9999999E-03", -9.9999999e-3},
        {"  12.5 \r\n", 12.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1.2e-05", 1.2e-05},
        {"+9.9E37", 9.9e37},
        {"5e-324", 5e-324},
        {"0,883", std::nullopt},
        {"1 000", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"NaN", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"0x1p-3", std::nullopt},
        {"1e400", std::nullopt},
        {"1e-400", std::nullopt},
        {"12V", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<double> read = tv::readNumber(c.text);
        EXPECT_EQ(read, c.value) << '"' << c.text << '"';
    }
}

TEST(NumberText, ReadsTheNumberAtTheStartOfALine)
{
    EXPECT_EQ(tv::readNumberPrefix(" 0.0035 0.0005").value, 0.0035);
    EXPECT_EQ(tv::readNumberPrefix(" 0.0035 0.0005").used, 7u);
    EXPECT_EQ(tv::readNumberPrefix("10 В").used, 2u);
    EXPECT_EQ(tv::readNumberPrefix("0x10").used, 0u);
    EXPECT_EQ(tv::readNumberPrefix("В 10").used, 0u);
}

TEST(NumberText, ReadsIntegers)
{
    EXPECT_EQ(tv::readInteger(" 42 "), 42);
    EXPECT_EQ(tv::readInteger("+7"), 7);
    EXPECT_EQ(tv::readInteger("-9223372036854775808"), std::numeric_limits<long long>::min());
    for (const char *bad : {"", "x", "1.5", "9223372036854775808", "+-1", "12 3"})
        EXPECT_EQ(tv::readInteger(bad), std::nullopt) << bad;
}

TEST(NumberText, TellsANumberTooLargeFromNoNumber)
{
    for (const char *large : {"inf", "-INF", "nan", "Infinity", "1e999", "+1e999"})
        EXPECT_TRUE(tv::isNonFiniteNumber(large)) << large;
    for (const char *other : {"", "abc", "1e-999", "12", "0,5", "infinite"})
        EXPECT_FALSE(tv::isNonFiniteNumber(other)) << other;
}

// What the protocol, the reports and the instruments' replies were written
// with, kept byte for byte.
TEST(NumberText, WritesWhatPrintfWritesInTheCLocale)
{
    const double values[] = {0.0,  -0.0,    10.0147,    -9.99995, 0.00005, 0.125,   2.5,       -7.0,
                             1e-5, 1.2e-05, 123456.789, 9.9e37,   1e300,   -1e-300, 0.1 + 0.2, 5e-324};
    for (double v : values) {
        SCOPED_TRACE(cPrintf("%.17g", v));
        EXPECT_EQ(tv::fixedText(v, 4), cPrintf("%.4f", v));
        EXPECT_EQ(tv::fixedText(v, 1), cPrintf("%.1f", v));
        EXPECT_EQ(tv::fixedText(v, 0), cPrintf("%.0f", v));
        EXPECT_EQ(tv::rightAligned(tv::fixedText(v, 4), 10), cPrintf("%10.4f", v));
        EXPECT_EQ(tv::withSign(tv::scientificText(v, 6)), cPrintf("%+.6E", v));
        EXPECT_EQ(tv::withSign(tv::scientificText(v, 9), ' '), cPrintf("% .9E", v));
        EXPECT_EQ(tv::generalText(v), cPrintf("%g", v));
        EXPECT_EQ(tv::generalText(v, 10), cPrintf("%.10g", v));
        EXPECT_EQ(tv::readNumber(tv::exactText(v)), v);
    }
}

TEST(NumberText, ExactTextIsShortAndReadsBack)
{
    EXPECT_EQ(tv::exactText(1.2e-05), "1.2e-05");
    EXPECT_EQ(tv::exactText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(tv::exactText(10.0), "10");
}

} // namespace
