// The uncertainty of a reference meter's reading, against values worked by
// hand from the published figures: a = %rdg·|reading| + %rng·range,
// digit = range·10^-(digits-½), U = 2·√(a²/3 + (digit/2)²/3).
#include <gtest/gtest.h>

#include <cmath>

#include "panel/uncertainty/budget.h"

namespace {

using namespace uncertainty;

struct Case {
    const char *family;
    Function function;
    double range, nplc, reading;
    Interval interval;
    double halfWidth; // the specified error, a
    double expanded;  // U
};

constexpr Function V = Function::DcVoltage;
constexpr Function I = Function::DcCurrent;
constexpr Interval Y = Interval::Year1;
constexpr Interval D90 = Interval::Days90;

const Case cases[] = {
    // E1412A, 100 PLC (6½ digits).
    // 0.0050 %·0.10198 V + 0.0035 %·0.1 V = 5.099 µV + 3.5 µV
    {"hpe1412", V, 0.1, 100, 0.10198, Y, 8.599e-6, 9.92944e-6},
    // 0.0030 %·0.99 V + 0.0007 %·1 V = 29.7 µV + 7 µV
    {"hpe1412", V, 1.0, 100, -0.99, D90, 3.67e-5, 4.23814e-5},
    // 0.0035 %·10.0147 V + 0.0005 %·10 V = 350.5 µV + 50 µV
    {"hpe1412", V, 10.0, 100, 10.0147, Y, 4.005145e-4, 4.6251e-4},
    {"hpe1412", V, 100.0, 100, 50.0, Y, 2.85e-3, 3.2914e-3},
    {"hpe1412", V, 300.0, 100, 200.0, D90, 1.6e-2, 1.8476e-2},
    // 0.050 %·10.01909 mA + 0.020 %·10 mA = 5.009545 µA + 2 µA: U ≈ 8.09 µA
    {"hpe1412", I, 0.01, 100, 0.01001909, Y, 7.009545e-6, 8.09393e-6},
    // 0.050 %·0.982 mA + 2 µA = 0.491 µA + 2 µA
    {"hpe1412", I, 0.01, 100, -0.000982, Y, 2.491e-6, 2.87636e-6},
    {"hpe1412", I, 0.1, 100, 0.05, D90, 2e-5, 2.30941e-5},
    {"hpe1412", I, 1.0, 100, 0.5, Y, 6e-4, 6.92821e-4},
    {"hpe1412", I, 3.0, 100, 2.0, Y, 3e-3, 3.4641e-3},
    // 3458A, NPLC 10 (7½ digits) unless said.
    // 9 ppm·0.1 V + 3 ppm·0.1 V = 0.9 µV + 0.3 µV
    {"hp3458a", V, 0.1, 10, 0.1, Y, 1.2e-6, 1.38565e-6},
    {"hp3458a", V, 1.0, 10, 1.0, D90, 4.9e-6, 5.65833e-6},
    // 8 ppm·10 V + 0.05 ppm·10 V = 80 µV + 0.5 µV
    {"hp3458a", V, 10.0, 10, 10.0, Y, 8.05e-5, 9.29552e-5},
    {"hp3458a", V, 100.0, 100, 100.0, Y, 1.03e-3, 1.18934e-3},
    {"hp3458a", V, 1000.0, 10, 500.0, D90, 3.1e-3, 3.58004e-3},
    {"hp3458a", I, 1e-4, 10, 1e-4, Y, 2.8e-9, 3.23317e-9},
    {"hp3458a", I, 1e-3, 10, 1e-3, Y, 2.5e-8, 2.88676e-8},
    // 20 ppm·10 mA + 5 ppm·10 mA = 0.25 µA: U ≈ 0.29 µA
    {"hp3458a", I, 1e-2, 10, 1e-2, Y, 2.5e-7, 2.88676e-7},
    {"hp3458a", I, 1e-1, 10, 1e-1, D90, 3.5e-6, 4.04146e-6},
    {"hp3458a", I, 1.0, 10, 1.0, Y, 1.2e-4, 1.38564e-4},
};

TEST(Budget, BuiltInMetersEveryRangeAgainstHandWorkedValues)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.family) + " range " + std::to_string(c.range) + " reading " +
                     std::to_string(c.reading));
        const AccuracyTable *table = builtInTable(c.family);
        ASSERT_NE(table, nullptr);
        const auto b = budgetOf(*table, c.interval, {c.function, false, c.range, c.nplc}, c.reading);
        ASSERT_TRUE(b.has_value());
        EXPECT_DOUBLE_EQ(b->range, c.range);
        EXPECT_NEAR(b->accuracy * std::sqrt(3.0), c.halfWidth, c.halfWidth * 1e-9);
        EXPECT_NEAR(b->expanded, c.expanded, c.expanded * 1e-5);
        EXPECT_DOUBLE_EQ(b->expanded, 2.0 * b->combined);
        EXPECT_EQ(b->noise, 0.0);
    }
}

TEST(Budget, AutorangeTakesTheSmallestRangeThatHoldsTheReading)
{
    const AccuracyTable &t = *builtInTable("hp3458a");
    // 0.11 V fits 0.1 V with 20 % overrange; 0.13 V needs the 1 V range.
    EXPECT_DOUBLE_EQ(budgetOf(t, Y, {V, true, 10.0, 10}, 0.11)->range, 0.1);
    EXPECT_DOUBLE_EQ(budgetOf(t, Y, {V, true, 10.0, 10}, -0.13)->range, 1.0);
    EXPECT_DOUBLE_EQ(budgetOf(t, Y, {I, true, 0.01, 10}, 0.0099)->range, 0.01);
    EXPECT_FALSE(budgetOf(t, Y, {V, true, 10.0, 10}, 5000.0).has_value());
}

TEST(Budget, NoEntryForTheRangeOrNoFiniteReadingGivesNothing)
{
    const AccuracyTable &t = *builtInTable("hpe1412");
    EXPECT_FALSE(budgetOf(t, Y, {V, false, 1000.0, 100}, 1.0).has_value());
    EXPECT_FALSE(budgetOf(t, Y, {I, false, 1e-3, 100}, 1e-4).has_value());
    EXPECT_FALSE(budgetOf(t, Y, {V, false, 10.0, 100}, NAN).has_value());
    EXPECT_EQ(builtInTable("voltra"), nullptr);
}

TEST(Budget, ShortIntegrationAddsNoiseAndLosesADigitRepeatedReadingsAddTheirScatter)
{
    const AccuracyTable &t = *builtInTable("hpe1412");
    // 1 PLC: 5½ digits and 0.001 % of range more: a = 350 µV + 50 µV + 100 µV,
    // digit 100 µV: U = 2·√(500²/3 + 50²/3) µV = 580.23 µV.
    const auto b = budgetOf(t, Y, {V, false, 10.0, 1.0}, 10.0);
    EXPECT_NEAR(b->expanded, 5.80230e-4, 1e-9);
    // Ten readings scattering 30 µV: u = 30/√10 = 9.4868 µV beside the rest.
    const auto s = budgetOf(t, Y, {V, false, 10.0, 100}, 10.0, {10, 30e-6});
    EXPECT_NEAR(s->noise, 9.48683e-6, 1e-10);
    const auto one = budgetOf(t, Y, {V, false, 10.0, 100}, 10.0, {1, 30e-6});
    EXPECT_EQ(one->noise, 0.0);
    EXPECT_NEAR(s->combined * s->combined, one->combined * one->combined + s->noise * s->noise, 1e-15);
}

} // namespace
