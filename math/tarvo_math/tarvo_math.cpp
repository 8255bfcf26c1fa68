#include "math/tarvo_math/tarvo_math.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// "Встроенный" in code page 1251, then the checksum tag. The literals are
// split so that a hex escape never swallows the letter after it.
extern "C" const char InternalCRC32[25] = "\xC2\xF1\xF2\xF0\xEE\xE5\xED\xED\xFB\xE9"
                                          "CRC32="
                                          "5A3C91E7";

namespace {

// ---- value to code --------------------------------------------------------

constexpr double smallVoltage = 0.05;
constexpr double smallVoltageGain = 3.3333333;
constexpr double zeroCode = 32768.0;
constexpr double codesPerUnit = 32767.0 / 10.0;

bool tablesValid(int32_t tag) { return tag == CALC_TAG_OLD || tag == CALC_TAG; }

// Points of range 0 ascend, those of the voltage ranges descend; a value on
// an inner point belongs to the segment above it in index order for current,
// and NaN always takes the last segment.
int segmentFor(const double (&point)[CALC_POINTS], double v, bool current)
{
    if (std::isnan(v))
        return 2;
    if (current)
        return v >= point[2] ? 2 : v >= point[1] ? 1 : 0;
    return v <= point[2] ? 2 : v > point[1] ? 0 : 1;
}

// Truncates toward zero into 1..65535 without ever converting a double that
// does not fit.
int32_t clampedCode(double x)
{
    if (std::isnan(x) || x < 1.0)
        return 1;
    if (x >= 65536.0)
        return 65535;
    return static_cast<int32_t>(x);
}

// ---- verification checks --------------------------------------------------

constexpr std::size_t textSize = 32;

// Copies into a caller's buffer, which holds at least textSize characters.
void put(char *out, const char *text) { std::snprintf(out, textSize, "%s", text); }

// "%3.1e"-style text that does not depend on the process locale.
void putScientific(char *out, double x)
{
    char text[textSize] = {};
    const auto result = std::to_chars(text, text + textSize - 1, x, std::chars_format::scientific, 1);
    *result.ptr = '\0';
    std::snprintf(out, textSize, "%3s", text);
}

// 7 significant decimal digits, the way the value would print with "%.6e".
double toSevenDigits(double x)
{
    if (!std::isfinite(x))
        return x;
    char text[textSize];
    const auto printed = std::to_chars(text, text + textSize, x, std::chars_format::scientific, 6);
    if (printed.ec != std::errc())
        return x;
    double back = x;
    const auto read = std::from_chars(text, printed.ptr, back);
    return read.ec == std::errc() ? back : x;
}

// The tolerance as t2 units of 10^(e-1), t2 in 10..100. A tolerance that is
// negative or not finite cannot be judged against: t2 is then -1, so that
// every reading fails, and the deviation is counted in tenths of a percent.
struct ToleranceUnits {
    int e = 0;
    int t2 = -1;
    bool valid = false;
};

ToleranceUnits toleranceUnits(double tolerance)
{
    ToleranceUnits units;
    if (!(tolerance >= 0.0) || !std::isfinite(tolerance))
        return units;
    if (tolerance == 0.0)
        tolerance = 0.0; // no "-0.00e+00"
    char text[textSize];
    const auto printed = std::to_chars(text, text + textSize, tolerance, std::chars_format::scientific, 2);
    const char *mark = printed.ec == std::errc() ? std::strchr(text, 'e') : nullptr;
    if (!mark || mark - text != 4)
        return units;
    const char *exponent = mark + 1;
    if (*exponent == '+')
        ++exponent;
    int e = 0;
    if (std::from_chars(exponent, printed.ptr, e).ec != std::errc())
        return units;
    const int t3 = (text[0] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    units.e = e;
    units.t2 = (t3 + 5) / 10;
    units.valid = true;
    return units;
}

void putTolerance(char *out, const ToleranceUnits &units, double tolerance)
{
    if (!units.valid) {
        putScientific(out, tolerance);
        return;
    }
    int e = units.e;
    int t2 = units.t2;
    // 9.95..9.99 rounds up to 100 units; the fixed-point forms below hold two
    // digits, so show it as 10 units of the next decade instead.
    if (t2 == 100 && e >= -4 && e <= -1) {
        t2 = 10;
        ++e;
    }
    const int a = t2 / 10;
    const int b = t2 % 10;
    switch (e) {
    case -4: std::snprintf(out, textSize, "0.000%d%d", a, b); break;
    case -3: std::snprintf(out, textSize, "0.00%d%d", a, b); break;
    case -2: std::snprintf(out, textSize, " 0.0%d%d", a, b); break;
    case -1: std::snprintf(out, textSize, "  0.%d%d", a, b); break;
    case 0: std::snprintf(out, textSize, "%4d.%d", a, b); break;
    case 1: std::snprintf(out, textSize, "%6d", t2); break;
    default: putScientific(out, tolerance); break;
    }
}

// k units of 10^s, k below 100.
void putDeviation(char *out, int s, int k, double p, bool negative)
{
    const int a = k / 10;
    const int b = k % 10;
    if (s > 0) {
        put(out, negative ? "> -100.0" : ">100.0");
    } else if (s < -5) {
        putScientific(out, negative ? -p : p);
    } else if (s == 0) {
        std::snprintf(out, textSize, negative ? "%6d" : " %6d", negative ? -k : k);
    } else if (s == -1) {
        if (negative) {
            char signedA[16];
            std::snprintf(signedA, sizeof signedA, "-%d", a);
            std::snprintf(out, textSize, "%4s.%d", signedA, b);
        } else {
            std::snprintf(out, textSize, " %4d.%d", a, b);
        }
    } else {
        static const char *const positive[] = {" 0.000%d%d", " 0.00%d%d", "  0.0%d%d", "   0.%d%d"};
        static const char *const negativeForms[] = {"-0.000%d%d", "-0.00%d%d", " -0.0%d%d", "  -0.%d%d"};
        const char *form = (negative ? negativeForms : positive)[s + 5];
        std::snprintf(out, textSize, form, a, b);
    }
}

} // namespace

extern "C" int32_t tarvoMath_val2code(const CalcRecord *calc, int16_t mode, int16_t chan, double value)
{
    const bool current = mode == 0;
    const int r = current ? 0 : 2;
    if (!current && value >= -smallVoltage && value <= smallVoltage)
        value *= smallVoltageGain;

    // Without a record or with a channel it does not describe only the
    // uncalibrated law applies; nothing outside the record is ever read.
    const bool haveChannel = calc && chan >= 0 && chan < CALC_CHANNELS;
    const double v = haveChannel ? value - calc->offset[chan][r] : value;

    double h = zeroCode;
    double s = codesPerUnit;
    if (haveChannel && tablesValid(calc->tag)) {
        double point[CALC_POINTS];
        for (int i = 0; i < CALC_POINTS; ++i)
            point[i] = calc->point[chan][r][i];
        const int m = segmentFor(point, v, current);
        const double o = point[m];
        const double q = point[m + 1];
        const double A = calc->code[chan][r][m];
        const double B = calc->code[chan][r][m + 1];
        if (o - q != 0.0) {
            h = (B * o - A * q) / (o - q);
            s = (A - B) / (o - q);
        }
    }
    return clampedCode(h + v * s);
}

extern "C" int tarvoMath_povCheckValueAbs(double measured, double nominal, double tolerance, double *deviation)
{
    const double d = std::fabs(toSevenDigits(measured) - toSevenDigits(nominal));
    if (deviation)
        *deviation = d;
    // Written so that a difference or tolerance that is not a number fails.
    return d <= tolerance * 1.000000001 ? 0 : 1;
}

extern "C" int tarvoMath_povCheckValueProc(double base, double nominal, double measured, double tolerance,
                                           char *toleranceText, char *deviationText)
{
    char toleranceScratch[textSize];
    char deviationScratch[textSize];
    char *toleranceOut = toleranceText ? toleranceText : toleranceScratch;
    char *deviationOut = deviationText ? deviationText : deviationScratch;

    // No division by zero: a zero base makes any deviation unbounded.
    const double difference = measured - nominal;
    double p = base != 0.0 ? difference * 100.0 / base
                           : std::copysign(std::numeric_limits<double>::infinity(), difference < 0.0 ? -1.0 : 1.0);
    const bool negative = p < 0.0;
    p = std::fabs(p);

    const ToleranceUnits units = toleranceUnits(tolerance);
    putTolerance(toleranceOut, units, tolerance);

    // A zero deviation is zero in any unit, even one too small for a double.
    const double scaled = p == 0.0 ? 0.5 : p * std::pow(10.0, 1 - units.e) + 0.5;
    if (!(scaled < 2147483648.0)) {
        put(deviationOut, negative ? "> -100.0" : ">100.0");
        return 1;
    }
    long long k = static_cast<long long>(scaled);
    if (k == 0 && measured != nominal)
        k = 1;
    const int result = k > units.t2 ? 1 : 0;

    int s = units.e - 1;
    while (k >= 100) {
        k = (k + 5) / 10;
        ++s;
    }
    putDeviation(deviationOut, s, static_cast<int>(k), p, negative);
    return result;
}
