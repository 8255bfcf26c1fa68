#include "math/tarvo_math/tarvo_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <vector>

namespace {

constexpr int16_t current = 0;
constexpr int16_t voltage = 1;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

CalcRecord blankRecord()
{
    CalcRecord record;
    std::memset(&record, 0, sizeof record);
    return record;
}

struct Case {
    int16_t mode;
    double value;
    int32_t code;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << std::setprecision(12) << (c.mode == current ? "current " : "voltage ") << c.value << " -> " << c.code;
}

class Uncalibrated : public testing::TestWithParam<Case> {};

TEST_P(Uncalibrated, FollowsTheStraightLawOnEveryChannel)
{
    const CalcRecord record = blankRecord();
    for (int16_t chan = 0; chan < CALC_CHANNELS; ++chan)
        EXPECT_EQ(tarvoMath_val2code(&record, GetParam().mode, chan, GetParam().value), GetParam().code)
            << "channel " << chan;
}

INSTANTIATE_TEST_SUITE_P(
    Law, Uncalibrated,
    testing::Values(
        // Default calibration points of the current range.
        Case{current, -9.8, 656}, Case{current, -0.05, 32604}, Case{current, 0.05, 32931}, Case{current, 9.8, 64879},
        // Range 1 points: the small ones are scaled by 3.3333333 first.
        Case{voltage, 2.0, 39321}, Case{voltage, 0.05, 33314}, Case{voltage, -0.05, 32221}, Case{voltage, -2.0, 26214},
        // Range 2 points.
        Case{voltage, 9.8, 64879}, Case{voltage, 3.1, 42925}, Case{voltage, -3.1, 22610}, Case{voltage, -9.8, 656},
        // The scaling window is inclusive and ends there.
        Case{voltage, 0.0500001, 32931}, Case{voltage, -0.0500001, 32604}, Case{voltage, 0.0499999, 33314},
        Case{voltage, -0.0499999, 32221},
        // Zero, the ends of the scale, truncation and clamping.
        Case{current, 0.0, 32768}, Case{voltage, 0.0, 32768}, Case{current, -0.0, 32768}, Case{current, -10.0, 1},
        Case{voltage, -10.0, 1}, Case{current, 10.0, 65535}, Case{voltage, 10.0, 65535}, Case{current, -10.00002, 1},
        Case{current, -10.001, 1}, Case{voltage, 10.001, 65535}, Case{current, -9.99998, 1}, Case{current, -9.9996, 2},
        // Any double gives a code in range.
        Case{current, nan, 1}, Case{voltage, nan, 1}, Case{current, inf, 65535}, Case{current, -inf, 1},
        Case{voltage, inf, 65535}, Case{voltage, -inf, 1}, Case{current, 1e308, 65535}, Case{voltage, -1e308, 1},
        Case{current, std::numeric_limits<double>::max(), 65535},
        Case{current, std::numeric_limits<double>::lowest(), 1},
        Case{voltage, std::numeric_limits<double>::denorm_min(), 32768},
        Case{current, -std::numeric_limits<double>::denorm_min(), 32768}));

TEST(Val2Code, AnyNonZeroModeIsVoltage)
{
    const CalcRecord record = blankRecord();
    for (int16_t mode : {int16_t(1), int16_t(-1), int16_t(2), int16_t(32767)})
        EXPECT_EQ(tarvoMath_val2code(&record, mode, 0, 0.05), 33314) << "mode " << mode;
}

TEST(Val2Code, SubtractsTheOffsetOfTheChannelAndRangeInUse)
{
    CalcRecord record = blankRecord();
    record.offset[3][0] = 1.0;
    record.offset[3][1] = 5.0; // range 1 is never used for conversion
    record.offset[3][2] = -2.0;
    EXPECT_EQ(tarvoMath_val2code(&record, current, 3, 1.0), 32768);
    EXPECT_EQ(tarvoMath_val2code(&record, voltage, 3, -2.0), 32768);
    EXPECT_EQ(tarvoMath_val2code(&record, current, 2, 1.0), 36044);
    // Small voltages are scaled before the offset is taken off.
    record.offset[4][2] = 0.1;
    EXPECT_EQ(tarvoMath_val2code(&record, voltage, 4, 0.03),
              static_cast<int32_t>(32768.0 + 3276.7 * (0.03 * 3.3333333 - 0.1)));
}

TEST(Val2Code, IgnoresTablesUnderAnUnknownTag)
{
    CalcRecord record = blankRecord();
    for (auto &range : record.point[0])
        for (double &p : range)
            p = 1.0 / 3.0;
    for (int32_t tag : {0, 0x1235, 0xF140, -1})
        for (double value : {-9.8, 0.0, 3.0}) {
            record.tag = tag;
            EXPECT_EQ(tarvoMath_val2code(&record, current, 0, value), static_cast<int32_t>(32768.0 + 3276.7 * value))
                << "tag " << tag << " value " << value;
        }
}

TEST(Val2Code, NoRecordOrAForeignChannelGetsTheUncalibratedLaw)
{
    CalcRecord record = blankRecord();
    record.tag = CALC_TAG;
    EXPECT_EQ(tarvoMath_val2code(nullptr, current, 0, 2.0), 39321);
    for (int16_t chan : {int16_t(-1), int16_t(16), int16_t(-32768), int16_t(32767)})
        EXPECT_EQ(tarvoMath_val2code(&record, voltage, chan, 2.0), 39321) << "channel " << chan;
}

// Points chosen so that every line and every point on it is exact in binary.
class Calibrated : public testing::Test {
protected:
    static constexpr int16_t chan = 5;
    CalcRecord record = blankRecord();

    void SetUp() override
    {
        record.tag = CALC_TAG;
        setRange(0, {-9.0, -1.0, 1.0, 9.0}, {6000, 28000, 36000, 60000});
        setRange(2, {9.0, 1.0, -1.0, -9.0}, {61000, 37000, 29000, 5000});
    }

    void setRange(int r, std::vector<double> points, std::vector<uint16_t> codes)
    {
        for (int i = 0; i < CALC_POINTS; ++i) {
            record.point[chan][r][i] = points[i];
            record.code[chan][r][i] = codes[i];
        }
    }

    int32_t code(int16_t mode, double value) const { return tarvoMath_val2code(&record, mode, chan, value); }
};

TEST_F(Calibrated, HitsTheStoredCodeAtEveryPoint)
{
    for (int tag : {CALC_TAG, CALC_TAG_OLD}) {
        record.tag = tag;
        for (int i = 0; i < CALC_POINTS; ++i) {
            EXPECT_EQ(code(current, record.point[chan][0][i]), record.code[chan][0][i]) << i;
            EXPECT_EQ(code(voltage, record.point[chan][2][i]), record.code[chan][2][i]) << i;
        }
    }
}

TEST_F(Calibrated, InterpolatesInsideAndExtrapolatesOutside)
{
    EXPECT_EQ(code(current, -5.0), 17000);
    EXPECT_EQ(code(current, 0.0), 32000);
    EXPECT_EQ(code(current, 5.0), 48000);
    EXPECT_EQ(code(current, -10.0), 3250);
    EXPECT_EQ(code(current, 10.0), 63000);
    EXPECT_EQ(code(current, 12.0), 65535);
    EXPECT_EQ(code(voltage, 5.0), 49000);
    EXPECT_EQ(code(voltage, -5.0), 17000);
    EXPECT_EQ(code(voltage, -10.0), 2000);
    EXPECT_EQ(code(voltage, -20.0), 1);
    // A small voltage is scaled into the middle segment of range 2.
    EXPECT_EQ(code(voltage, 0.03), 33399); // 33000 + 4000 * 0.099999999
}

TEST_F(Calibrated, TruncatesTowardZero)
{
    // 32000 + 4000 * 0.00024999 = 32000.99996
    EXPECT_EQ(code(current, 0.00024999), 32000);
    EXPECT_EQ(code(current, -0.00024999), 31999);
}

// A degenerate neighbour segment shows which segment a value on an inner
// point was given: the degenerate one would fall back to the straight law.
TEST_F(Calibrated, CurrentOnAnInnerPointTakesTheUpperSegment)
{
    setRange(0, {-1.0, -1.0, 1.0, 9.0}, {6000, 20000, 36000, 60000});
    EXPECT_EQ(code(current, -1.0), 20000);
    setRange(0, {-9.0, 1.0, 1.0, 9.0}, {6000, 28000, 40000, 60000});
    EXPECT_EQ(code(current, 1.0), 40000);
}

TEST_F(Calibrated, VoltageOnAnInnerPointTakesTheSegmentsTheLawNames)
{
    setRange(2, {9.0, -1.0, -1.0, -9.0}, {61000, 37000, 20000, 5000});
    EXPECT_EQ(code(voltage, -1.0), 20000); // v = P[2]: segment 2
    setRange(2, {1.0, 1.0, -1.0, -9.0}, {61000, 40000, 29000, 5000});
    EXPECT_EQ(code(voltage, 1.0), 40000); // v = P[1]: segment 1
}

TEST_F(Calibrated, EqualPointsFallBackToTheStraightLaw)
{
    setRange(0, {2.0, 2.0, 2.0, 2.0}, {1000, 2000, 3000, 4000});
    EXPECT_EQ(code(current, 2.0), 39321);
    EXPECT_EQ(code(current, -9.8), 656);
}

TEST_F(Calibrated, BadValuesAndBadTablesStillGiveACodeInRange)
{
    EXPECT_EQ(code(current, nan), 1);
    EXPECT_EQ(code(voltage, nan), 1);
    EXPECT_EQ(code(current, inf), 65535);
    EXPECT_EQ(code(current, -inf), 1);
    EXPECT_EQ(code(voltage, 1e308), 65535);
    record.point[chan][0][1] = nan;
    record.point[chan][2][2] = inf;
    record.point[chan][2][3] = -inf;
    for (double value : {-9.0, -1.0, 0.0, 1.0, 9.0, nan, inf, -inf, 1e308}) {
        for (int16_t mode : {current, voltage}) {
            const int32_t c = code(mode, value);
            EXPECT_GE(c, 1) << value;
            EXPECT_LE(c, 65535) << value;
        }
    }
}

TEST_F(Calibrated, ReadsARecordAtAnyAddress)
{
    alignas(8) unsigned char buffer[sizeof(CalcRecord) + 1];
    std::memcpy(buffer + 1, &record, sizeof record);
    const auto *shifted = reinterpret_cast<const CalcRecord *>(buffer + 1);
    for (double value : {-9.5, 0.25, 7.0})
        EXPECT_EQ(tarvoMath_val2code(shifted, voltage, chan, value), code(voltage, value));
}

TEST(InternalCRC32, IsTheBuiltInWordAndEightHexDigitsInCodePage1251)
{
    ASSERT_EQ(std::strlen(InternalCRC32), 24u);
    EXPECT_EQ(std::memcmp(InternalCRC32, "\xC2\xF1\xF2\xF0\xEE\xE5\xED\xED\xFB\xE9", 10), 0);
    EXPECT_EQ(std::memcmp(InternalCRC32 + 10, "CRC32=", 6), 0);
    for (int i = 16; i < 24; ++i)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(InternalCRC32[i]))) << i;
}

} // namespace
