#include "math/tarvo_math/tarvo_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// ---- absolute tolerance ------------------------------------------------------

struct AbsCase {
    double measured, nominal, tolerance;
    int result;
    double deviation;
};

void PrintTo(const AbsCase &c, std::ostream *os)
{
    *os << std::setprecision(12) << c.measured << " vs " << c.nominal << " within " << c.tolerance;
}

class AbsoluteCheck : public testing::TestWithParam<AbsCase> {};

TEST_P(AbsoluteCheck, JudgesSevenDigitValuesAndReportsTheDifference)
{
    const AbsCase &c = GetParam();
    double deviation = -1.0;
    EXPECT_EQ(tarvoMath_povCheckValueAbs(c.measured, c.nominal, c.tolerance, &deviation), c.result);
    EXPECT_NEAR(deviation, c.deviation, 1e-12);
    // The two values are treated alike.
    EXPECT_EQ(tarvoMath_povCheckValueAbs(c.nominal, c.measured, c.tolerance, nullptr), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, AbsoluteCheck,
                         testing::Values(AbsCase{1.0000004, 1.0, 0.0000005, 0, 0.0},
                                         AbsCase{1.00000051, 1.0, 0.0000005, 1, 0.000001},
                                         // A little above 0.1 in binary, well inside the slack.
                                         AbsCase{1.1, 1.0, 0.1, 0, 0.1}, AbsCase{1.000001, 0.0, 1.0, 1, 1.000001},
                                         AbsCase{-2.5, 2.5, 5.0, 0, 5.0}, AbsCase{10.002, 10.0, 0.002, 0, 0.002},
                                         AbsCase{10.003, 10.0, 0.002, 1, 0.003}, AbsCase{5.0, 5.0, 0.0, 0, 0.0},
                                         AbsCase{5.0, 5.0, -0.001, 1, 0.0}, AbsCase{1e308, 1e308, 0.0, 0, 0.0}));

TEST(AbsoluteCheck, ValuesThatAreNotNumbersNeverPass)
{
    double deviation = 0.0;
    EXPECT_EQ(tarvoMath_povCheckValueAbs(nan, 1.0, 1.0, &deviation), 1);
    EXPECT_TRUE(std::isnan(deviation));
    EXPECT_EQ(tarvoMath_povCheckValueAbs(1.0, 1.0, nan, &deviation), 1);
    EXPECT_EQ(tarvoMath_povCheckValueAbs(inf, inf, 1.0, &deviation), 1);
    EXPECT_EQ(tarvoMath_povCheckValueAbs(inf, 0.0, 1e308, &deviation), 1);
    EXPECT_EQ(tarvoMath_povCheckValueAbs(std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                         1e308, &deviation),
              1);
    EXPECT_EQ(tarvoMath_povCheckValueAbs(1.0, 2.0, inf, &deviation), 0);
}

// ---- tolerance in percent ------------------------------------------------------

struct ProcCase {
    double base, nominal, measured, tolerance;
    int result;
    const char *toleranceText;
    const char *deviationText;
};

void PrintTo(const ProcCase &c, std::ostream *os)
{
    *os << std::setprecision(12) << "base " << c.base << ", " << c.measured << " vs " << c.nominal << " within "
        << c.tolerance << "%";
}

class PercentCheck : public testing::TestWithParam<ProcCase> {};

TEST_P(PercentCheck, JudgesAndFormatsFixedWidthTexts)
{
    const ProcCase &c = GetParam();
    char toleranceText[32];
    char deviationText[32];
    std::memset(toleranceText, 'x', sizeof toleranceText);
    std::memset(deviationText, 'x', sizeof deviationText);
    EXPECT_EQ(tarvoMath_povCheckValueProc(c.base, c.nominal, c.measured, c.tolerance, toleranceText, deviationText),
              c.result);
    EXPECT_STREQ(toleranceText, c.toleranceText);
    EXPECT_STREQ(deviationText, c.deviationText);
    // Without buffers the verdict is the same.
    EXPECT_EQ(tarvoMath_povCheckValueProc(c.base, c.nominal, c.measured, c.tolerance, nullptr, nullptr), c.result);
}

INSTANTIATE_TEST_SUITE_P(Protocol, PercentCheck,
                         testing::Values(ProcCase{10, 5, 5.012, 0.2, 0, "  0.20", "   0.12"},
                                         ProcCase{10, 5, 4.988, 0.2, 0, "  0.20", "  -0.12"},
                                         ProcCase{10, 5, 5.03, 0.2, 1, "  0.20", "   0.30"},
                                         ProcCase{10, 5, 4.95, 1.5, 0, "   1.5", "  -0.5"},
                                         ProcCase{10, 5, 5.05, 1.5, 0, "   1.5", "    0.5"},
                                         // A tiny deviation is never shown as zero.
                                         ProcCase{10, 1, 1.00000001, 1.5, 0, "   1.5", "    0.1"},
                                         ProcCase{10, 1, 1.0, 1.5, 0, "   1.5", "    0.0"},
                                         // Exactly 100 % and beyond.
                                         ProcCase{2, 1, 3, 25, 1, "    25", ">100.0"},
                                         ProcCase{1, 0, -150, 50, 1, "    50", "> -100.0"},
                                         ProcCase{10, 5, 5.5, 0.00005, 1, "5.0e-05", "    5.0"},
                                         ProcCase{1, 0, 0.5, 10, 1, "    10", "     50"},
                                         ProcCase{1, 0, -0.5, 10, 1, "    10", "   -50"}));

INSTANTIATE_TEST_SUITE_P(
    ToleranceForms, PercentCheck,
    testing::Values(
        ProcCase{100, 0, 0, 0.000123, 0, "0.00012", " 0.00000"}, ProcCase{100, 0, 0, 0.00123, 0, "0.0012", " 0.0000"},
        ProcCase{100, 0, 0, 0.0123, 0, " 0.012", "  0.000"}, ProcCase{100, 0, 0, 0.123, 0, "  0.12", "   0.00"},
        ProcCase{100, 0, 0, 1.23, 0, "   1.2", "    0.0"}, ProcCase{100, 0, 0, 12.3, 0, "    12", "      0"},
        ProcCase{100, 0, 0, 123, 0, "1.2e+02", ">100.0"}, ProcCase{100, 0, 0, 0.125, 0, "  0.13", "   0.00"},
        ProcCase{100, 0, 0, 0.0, 0, "   0.0", "    0.0"}, ProcCase{100, 0, 0, -0.0, 0, "   0.0", "    0.0"},
        // Digits 995..999 round up to a whole next decade; the deviation keeps
        // the finer unit.
        ProcCase{100, 0, 0, 0.000999, 0, "0.0010", " 0.00000"}, ProcCase{100, 0, 0, 0.0999, 0, "  0.10", "  0.000"},
        ProcCase{100, 0, 0, 0.999, 0, "   1.0", "   0.00"}, ProcCase{100, 0, 0, 9.99, 0, "  10.0", "    0.0"},
        ProcCase{100, 0, 0, 99.9, 0, "   100", "      0"}));

INSTANTIATE_TEST_SUITE_P(DeviationForms, PercentCheck,
                         testing::Values(ProcCase{100, 0, 0.00003, 0.0001, 0, "0.00010", " 0.00003"},
                                         ProcCase{100, 0, -0.00003, 0.0001, 0, "0.00010", "-0.00003"},
                                         ProcCase{100, 0, 0.0004, 0.001, 0, "0.0010", " 0.0004"},
                                         ProcCase{100, 0, -0.0004, 0.001, 0, "0.0010", "-0.0004"},
                                         ProcCase{100, 0, 0.004, 0.01, 0, " 0.010", "  0.004"},
                                         ProcCase{100, 0, -0.004, 0.01, 0, " 0.010", " -0.004"},
                                         ProcCase{100, 0, 0.04, 0.1, 0, "  0.10", "   0.04"},
                                         ProcCase{100, 0, -0.04, 0.1, 0, "  0.10", "  -0.04"},
                                         ProcCase{100, 0, 0.0000003, 0.000001, 0, "1.0e-06", "3.0e-07"},
                                         ProcCase{100, 0, -0.0000003, 0.000001, 0, "1.0e-06", "-3.0e-07"},
                                         // Normalisation keeps two digits: 0.996 % shows as 1.0.
                                         ProcCase{100, 0, 0.996, 0.5, 1, "  0.50", "    1.0"}));

INSTANTIATE_TEST_SUITE_P(
    BadInput, PercentCheck,
    testing::Values(ProcCase{0, 5, 5.5, 1, 1, "   1.0", ">100.0"}, ProcCase{0, 5, 4.5, 1, 1, "   1.0", "> -100.0"},
                    ProcCase{0, 5, 5, 1, 1, "   1.0", ">100.0"}, ProcCase{10, 5, nan, 1, 1, "   1.0", ">100.0"},
                    ProcCase{10, 5, inf, 1, 1, "   1.0", ">100.0"}, ProcCase{10, 5, -inf, 1, 1, "   1.0", "> -100.0"},
                    ProcCase{1e-308, 0, 1e308, 1, 1, "   1.0", ">100.0"},
                    // A tolerance that is negative or not a number fails every reading.
                    ProcCase{10, 5, 5, -1.5, 1, "-1.5e+00", "    0.0"}, ProcCase{10, 5, 5, nan, 1, "nan", "    0.0"},
                    ProcCase{10, 5, 5, inf, 1, "inf", "    0.0"},
                    ProcCase{10, 5, 5, 4.9e-324, 0, "4.9e-324", "0.0e+00"}));

TEST(PercentCheck, NeverWritesPastThirtyTwoCharactersWhateverTheInput)
{
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.2,
                             1e-300,
                             -1e-300,
                             1e300,
                             -1e300,
                             4.9e-324,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             inf,
                             -inf,
                             nan};
    for (double base : values)
        for (double nominal : values)
            for (double measured : values)
                for (double tolerance : values) {
                    char toleranceText[40];
                    char deviationText[40];
                    std::memset(toleranceText, '#', sizeof toleranceText);
                    std::memset(deviationText, '#', sizeof deviationText);
                    const int result =
                        tarvoMath_povCheckValueProc(base, nominal, measured, tolerance, toleranceText, deviationText);
                    ASSERT_TRUE(result == 0 || result == 1);
                    ASSERT_LT(strnlen(toleranceText, 32), 32u);
                    ASSERT_LT(strnlen(deviationText, 32), 32u);
                    for (int i = 32; i < 40; ++i) {
                        ASSERT_EQ(toleranceText[i], '#');
                        ASSERT_EQ(deviationText[i], '#');
                    }
                    double deviation;
                    const int absolute = tarvoMath_povCheckValueAbs(measured, nominal, tolerance, &deviation);
                    ASSERT_TRUE(absolute == 0 || absolute == 1);
                }
}

} // namespace
