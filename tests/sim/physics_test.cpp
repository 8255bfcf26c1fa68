// The module's physics seen through a multimeter: the two limits of a
// channel, tied channels, and the whole calibration of the default bench done
// through the driver API as the program's automatic calibration does it.
#include "interfaces/tarvodrv.h"
#include "interfaces/voltra.h"
#include "tests/sim/program_steps.h"
#include "tests/sim/sim_fixture.h"

#include <cmath>

namespace simtest {
namespace {

constexpr const char *kModule = "VXI0::8::INSTR";

// The program's multimeter layer reduced to one kind: the voltra of the
// default bench, set up as the selection sets it up.
class Multimeter {
public:
    Multimeter() : lib_("voltra.dll")
    {
        EXPECT_EQ(lib_.entry<decltype(&voltra_init)>("voltra_init")("VXI0::16::INSTR", 1, 1, &vi_), VI_SUCCESS);
        EXPECT_EQ(lib_.entry<decltype(&voltra_currDcNplc)>("voltra_currDcNplc")(vi_, 100.0), VI_SUCCESS);
        EXPECT_EQ(lib_.entry<decltype(&voltra_voltDcNplc)>("voltra_voltDcNplc")(vi_, 100.0), VI_SUCCESS);
        EXPECT_EQ(voltRange(1, 10.0), VI_SUCCESS);
        EXPECT_EQ(lib_.entry<decltype(&voltra_currDcRang)>("voltra_currDcRang")(vi_, 0, 0.01), VI_SUCCESS);
    }
    ~Multimeter() { lib_.entry<decltype(&voltra_close)>("voltra_close")(vi_); }

    ViStatus voltRange(ViInt16 autoRange, double range)
    {
        return lib_.entry<decltype(&voltra_voltDcRang)>("voltra_voltDcRang")(vi_, autoRange, range);
    }
    // The range for a value about to be measured, as the layer picks it.
    ViStatus rangeFor(double volts)
    {
        const double u = std::fabs(volts);
        return voltRange(0, u <= 0.1 ? 0.1 : u <= 1.0 ? 1.0 : 10.0);
    }
    double volts()
    {
        double value = NAN;
        EXPECT_EQ(measure(voltra_CONF_VOLT_DC, value), VI_SUCCESS);
        return value;
    }
    double milliamps()
    {
        double value = NAN;
        EXPECT_EQ(measure(voltra_CONF_CURR_DC, value), VI_SUCCESS);
        return value * 1000.0;
    }

private:
    ViStatus measure(ViInt16 function, double &value)
    {
        Delay(0.005);
        return lib_.entry<decltype(&voltra_measure_Q)>("voltra_measure_Q")(vi_, function, &value);
    }

    DriverLibrary lib_;
    ViSession vi_ = VI_NULL;
};

class PhysicsTest : public BenchTest {
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        ASSERT_EQ(tarvodrv_init(kModule, 1, 1, &vi), VI_SUCCESS);
        ASSERT_EQ(tarvodrv_get_calc_ptr(vi, &calc), VI_SUCCESS);
    }
    void TearDown() override
    {
        tarvodrv_close(vi);
        BenchTest::TearDown();
    }

    // The module opened again on a bench of the test's own.
    void reopenOn(const char *benchText)
    {
        useBenchText(benchText);
        tarvodrv_close(vi);
        ASSERT_EQ(tarvodrv_init(kModule, 1, 1, &vi), VI_SUCCESS);
    }

    void on(int channel)
    {
        ASSERT_EQ(tarvodrv_switch(vi, 0, 0), VI_SUCCESS);
        ASSERT_EQ(tarvodrv_switch(vi, static_cast<ViInt16>(channel), 1), VI_SUCCESS);
    }

    ViSession vi = VI_NULL;
    CalcRecord *calc = nullptr;
};

TEST_F(PhysicsTest, TheOutputSitsWhereTheFirstLimitIsReached)
{
    ASSERT_NO_FATAL_FAILURE(reopenOn("crates:\n  - interface: 2\n    mainframe_la: 0\n    modules:\n"
                                     "      - {slot: 2, la: 8, kind: tarvo, errors: {scale: 0}}\n"
                                     "      - {slot: 3, la: 16, kind: voltra}\n"));
    Multimeter meter;
    on(3);
    // Voltage set, current limited: the voltmeter sees the voltage, the
    // ammeter's few ohms draw the limit.
    ASSERT_EQ(tarvodrv_config(vi, 3, 1.0, 5.0, 1), VI_SUCCESS);
    EXPECT_NEAR(meter.volts(), 5.0, 1e-3);
    EXPECT_NEAR(meter.milliamps(), 1.0, 1e-3);
    ASSERT_EQ(tarvodrv_config(vi, 3, -1.0, -5.0, 1), VI_SUCCESS);
    EXPECT_NEAR(meter.milliamps(), -1.0, 1e-3);
    // Current set, voltage limited: 2 mA into 10 MOhm would need 20 kV.
    ASSERT_EQ(tarvodrv_config(vi, 3, 2.0, 3.0, 0), VI_SUCCESS);
    EXPECT_NEAR(meter.milliamps(), 2.0, 1e-3);
    EXPECT_NEAR(meter.volts(), 3.0, 1e-3);
    // Small voltages through the attenuator keep their resolution.
    ASSERT_EQ(tarvodrv_config(vi, 3, 1.0, 0.01, 1), VI_SUCCESS);
    ASSERT_EQ(meter.rangeFor(0.01), VI_SUCCESS);
    EXPECT_NEAR(meter.volts(), 0.01, 1e-4);

    // Channels on together are tied: their currents add.
    ASSERT_EQ(tarvodrv_config(vi, 4, 2.0, 9.9, 0), VI_SUCCESS);
    ASSERT_EQ(tarvodrv_config(vi, 3, 1.0, 9.9, 0), VI_SUCCESS);
    ASSERT_EQ(tarvodrv_switch(vi, 4, 1), VI_SUCCESS);
    EXPECT_NEAR(meter.milliamps(), 3.0, 1e-3);
    ASSERT_EQ(tarvodrv_switch(vi, 0, 0), VI_SUCCESS);
    EXPECT_NEAR(meter.milliamps(), 0.0, 1e-4);
}

// A current limit that an offset has carried across zero is what flows,
// whatever the sign of the voltage set: the ammeter sees the limit itself.
TEST_F(PhysicsTest, ALimitOnTheOtherSideOfZeroFlowsAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(reopenOn("crates:\n  - interface: 2\n    mainframe_la: 0\n    modules:\n"
                                     "      - {slot: 2, la: 8, kind: tarvo, errors: {scale: 0, channels: "
                                     "[{channel: 3, current: {offset: -0.5}}]}}\n"
                                     "      - {slot: 3, la: 16, kind: voltra}\n"));
    Multimeter meter;
    on(3);
    ASSERT_EQ(tarvodrv_config(vi, 3, 0.05, 9.9, 1), VI_SUCCESS);
    EXPECT_NEAR(meter.milliamps(), -0.45, 1e-3);
    ASSERT_EQ(tarvodrv_config(vi, 3, -0.05, -9.9, 1), VI_SUCCESS);
    EXPECT_NEAR(meter.milliamps(), -0.55, 1e-3);
    ASSERT_EQ(tarvodrv_config(vi, 3, 9.8, 9.9, 1), VI_SUCCESS);
    EXPECT_NEAR(meter.milliamps(), 9.3, 1e-3);
}

// Default verification points and limits.
const double kCurrentPoints[] = {10.0, 1.0, 0.1, 0.02, -10.0, -1.0, -0.1, -0.02};
const double kVoltagePoints[] = {10.0, 7.0, 3.0, 2.99, 0.1, 0.01, -10.0, -7.0, -3.0, -2.99, -0.1, -0.01};
constexpr double kCurrentLimit = 0.02;  // mA
constexpr double kVoltageLimit = 0.002; // V

// Largest error of each channel relative to its limit, over every default
// verification point, set as the automatic verification sets them.
std::array<double, 16> verify(ViSession vi, Multimeter &meter)
{
    std::array<double, 16> worst{};
    for (double point : kCurrentPoints) {
        for (int ch = 1; ch <= 16; ++ch) {
            EXPECT_EQ(tarvodrv_config(vi, static_cast<ViInt16>(ch), point, point < 0 ? -10.0 : 10.0, 0), VI_SUCCESS);
            tarvodrv_switch(vi, 0, 0);
            tarvodrv_switch(vi, static_cast<ViInt16>(ch), 1);
            worst[ch - 1] = std::max(worst[ch - 1], std::fabs(meter.milliamps() - point) / kCurrentLimit);
        }
    }
    for (double point : kVoltagePoints) {
        EXPECT_EQ(meter.rangeFor(point), VI_SUCCESS);
        for (int ch = 1; ch <= 16; ++ch) {
            EXPECT_EQ(tarvodrv_config(vi, static_cast<ViInt16>(ch), point < 0 ? -10.0 : 10.0, point, 1), VI_SUCCESS);
            tarvodrv_switch(vi, 0, 0);
            tarvodrv_switch(vi, static_cast<ViInt16>(ch), 1);
            worst[ch - 1] = std::max(worst[ch - 1], std::fabs(meter.volts() - point) / kVoltageLimit);
        }
    }
    return worst;
}

// Every channel, every point, as the program's automatic calibration does:
// the set value, the reading, and the code the driver reports for it.
void calibrate(ViSession vi, CalcRecord &calc, Multimeter &meter)
{
    ASSERT_EQ(tarvodrv_reset(vi), VI_SUCCESS);
    for (int i = 0; i < 4; ++i) {
        for (int ch = 1; ch <= 16; ++ch) {
            const double v = kNominalPoints[0][i];
            ASSERT_EQ(tarvodrv_config(vi, static_cast<ViInt16>(ch), v, v > 0 ? 9.9 : -9.9, 1), VI_SUCCESS);
            tarvodrv_switch(vi, static_cast<ViInt16>(ch), 1);
            const double measured = meter.milliamps();
            if (std::fabs(measured - v) < 1.0) {
                calc.point[ch - 1][0][i] = -measured;
                calc.code[ch - 1][0][i] = calc.codeI;
            }
            tarvodrv_switch(vi, static_cast<ViInt16>(ch), 0);
        }
    }
    double lastRange = 0.0;
    for (int r = 1; r <= 2; ++r) {
        for (int i = 0; i < 4; ++i) {
            const double range = (r == 1 && (i == 1 || i == 2)) ? 0.1 : 10.0;
            if (range != lastRange) {
                ASSERT_EQ(meter.voltRange(0, range), VI_SUCCESS);
            }
            lastRange = range;
            for (int ch = 1; ch <= 16; ++ch) {
                const double v = kNominalPoints[r][i];
                ASSERT_EQ(tarvodrv_config(vi, static_cast<ViInt16>(ch), v > 0 ? 1.0 : -1.0, v, 1), VI_SUCCESS);
                tarvodrv_switch(vi, static_cast<ViInt16>(ch), 1);
                const double measured = meter.volts();
                if (std::fabs((measured - v) / v) < 1.0) {
                    calc.point[ch - 1][r][i] = measured;
                    calc.code[ch - 1][r][i] = calc.codeU;
                }
                tarvodrv_switch(vi, static_cast<ViInt16>(ch), 0);
            }
        }
    }
    ASSERT_EQ(tarvodrv_reset(vi), VI_SUCCESS);
}

TEST_F(PhysicsTest, CalibrationBringsEveryChannelOfTheDefaultBenchWellInsideTolerance)
{
    ASSERT_EQ(calc->tag, 0) << "a fresh module";
    fillDefaults(*calc);
    Multimeter meter;

    const auto before = verify(vi, meter);
    int outside = 0;
    for (double w : before)
        outside += w > 1.0;
    EXPECT_GE(outside, 12) << "an uncalibrated module fails verification on most channels";

    calibrate(vi, *calc, meter);
    for (int ch = 0; ch < 16; ++ch) {
        EXPECT_NE(calc->point[ch][2][0], 9.8) << "every point was measured, channel " << ch + 1;
        EXPECT_NE(calc->point[ch][1][1], 0.05) << "every point was measured, channel " << ch + 1;
    }

    const auto after = verify(vi, meter);
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_LE(after[ch], 0.5) << "channel " << ch + 1 << " uses " << after[ch] * 100 << " % of its limit";
}

} // namespace
} // namespace simtest
