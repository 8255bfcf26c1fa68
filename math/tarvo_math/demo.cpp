// Prints the codes an uncalibrated module gets for a few set values.
#include "math/tarvo_math/tarvo_math.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Three decimals with a point, whatever the locale.
std::string fixed3(double value)
{
    char text[32];
    const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    return std::string(text, printed.ptr);
}

} // namespace

int main()
{
    CalcRecord record;
    std::memset(&record, 0, sizeof record);

    std::printf("tarvo_math: codes of an uncalibrated record (%.14s)\n", InternalCRC32 + 10);
    std::printf("%12s %8s   %12s %8s\n", "current, mA", "code", "voltage, V", "code");
    const double values[] = {-10.0, -9.8, -1.0, -0.05, 0.0, 0.05, 1.0, 2.0, 3.1, 9.8, 10.0};
    for (double value : values)
        std::printf("%12s %8d   %12s %8d\n", fixed3(value).c_str(), tarvoMath_val2code(&record, 0, 0, value),
                    fixed3(value).c_str(), tarvoMath_val2code(&record, 1, 0, value));
    return 0;
}
