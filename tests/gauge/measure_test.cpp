// Readings, ranging, configuration and closing on recording stand-in drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "panel/gauge/gauge.h"
#include "platform/core/clock.h"
#include "tests/gauge/fake_driver.h"

namespace {

using Calls = std::vector<std::string>;

class GaugeOnFakes : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::clearLayer();
        fake::reset();
        fake::installAll();
    }
    void TearDown() override { fake::clearLayer(); }

    tv::VirtualClock clock;
    tv::ScopedClock scoped{clock};
};

enum Kind { HP1412, HP3458, VOLTRA, VOLTRIX, MVOLTRIX };

ViSession &sessionOf(Kind kind)
{
    switch (kind) {
    case HP1412: return viHP1412;
    case HP3458: return viHP3458;
    case VOLTRA: return viDMM;
    case VOLTRIX: return viDMM1;
    case MVOLTRIX: return viM_DMM1;
    }
    return viNM;
}

// ---- readings ----------------------------------------------------------------

TEST_F(GaugeOnFakes, ReadingWithNoMultimeterIsMinusOneAfterTheWait)
{
    int (*const operations[])(double *) = {measureI, measureU, measureR};
    for (auto measure : operations) {
        clock.clear();
        double value = 123.0;
        EXPECT_EQ(measure(&value), -1);
        EXPECT_EQ(value, 123.0);
        EXPECT_EQ(clock.waits(), std::vector<double>{0.005});
    }
    EXPECT_TRUE(fake::calls.empty());
}

struct ReadingCase {
    Kind kind;
    int (*measure)(double *);
    Calls expected;
};

TEST_F(GaugeOnFakes, EachKindReadsWithItsOwnCallsAndCodes)
{
    const ReadingCase cases[] = {
        {HP1412,
         measureI,
         {"hpe1412_func(5,7)", "hpe1412_trigCoun(5,1)", "hpe1412_initImm(5)", "hpe1412_timedFetch_Q(5,10000,&,&)"}},
        {HP1412,
         measureU,
         {"hpe1412_func(5,5)", "hpe1412_trigCoun(5,1)", "hpe1412_initImm(5)", "hpe1412_timedFetch_Q(5,10000,&,&)"}},
        {HP1412,
         measureR,
         {"hpe1412_func(5,2)", "hpe1412_trigCoun(5,1)", "hpe1412_initImm(5)", "hpe1412_timedFetch_Q(5,10000,&,&)"}},
        {HP3458, measureI, {"hp3458a_measure_Q(5,6,&)"}},
        {HP3458, measureU, {"hp3458a_measure_Q(5,1,&)"}},
        {HP3458, measureR, {"hp3458a_measure_Q(5,5,&)"}},
        {VOLTRA, measureI, {"voltra_measure_Q(5,7,&)"}},
        {VOLTRA, measureU, {"voltra_measure_Q(5,5,&)"}},
        {VOLTRA, measureR, {"voltra_measure_Q(5,2,&)"}},
        {VOLTRIX, measureI, {"voltrix_read_Q(5,&,&)"}},
        {VOLTRIX, measureU, {"voltrix_read_Q(5,&,&)"}},
        {VOLTRIX, measureR, {"voltrix_read_Q(5,&,&)"}},
        {MVOLTRIX, measureI, {"mvoltrix_measure_Q(5,7,&)"}},
        {MVOLTRIX, measureU, {"mvoltrix_measure_Q(5,5,&)"}},
        {MVOLTRIX, measureR, {"mvoltrix_measure_Q(5,2,&)"}},
    };
    for (const ReadingCase &c : cases) {
        SCOPED_TRACE(c.expected.front());
        fake::calls.clear();
        viHP1412 = viHP3458 = viDMM = viDMM1 = viM_DMM1 = 0;
        sessionOf(c.kind) = 5;
        fake::reading = 0.0123;
        double value = 0.0;
        EXPECT_EQ(c.measure(&value), 0);
        EXPECT_EQ(value, 0.0123);
        EXPECT_EQ(fake::calls, c.expected);
    }
}

TEST_F(GaugeOnFakes, ReadingGoesToTheFirstOpenKindInItsOrder)
{
    const Kind order[] = {HP1412, HP3458, VOLTRA, VOLTRIX, MVOLTRIX};
    const char *expectedEntry[] = {"hpe1412_", "hp3458a_", "voltra_", "voltrix_", "mvoltrix_"};
    // Open every kind, then close them from the front one by one.
    for (Kind kind : order)
        sessionOf(kind) = 9;
    for (int first = 0; first < 5; ++first) {
        fake::calls.clear();
        double value;
        measureU(&value);
        ASSERT_FALSE(fake::calls.empty());
        EXPECT_TRUE(fake::calls.front().starts_with(expectedEntry[first])) << fake::calls.front();
        sessionOf(order[first]) = 0;
    }
}

TEST_F(GaugeOnFakes, ReadingStopsAtAnErrorAndGoesOnAfterAWarning)
{
    viHP1412 = 3;
    fake::statuses["hpe1412_trigCoun"] = -7;
    double value;
    EXPECT_EQ(measureI(&value), -7);
    EXPECT_EQ(dmmStatus, -7);
    EXPECT_EQ(fake::calls, (Calls{"hpe1412_func(3,7)", "hpe1412_trigCoun(3,1)", "hpe1412_error_message(0,-7,&)"}));

    fake::reset();
    fake::statuses["hpe1412_func"] = 0x3FFF0005;
    EXPECT_EQ(measureI(&value), 0);
    EXPECT_EQ(dmmStatus, 0);
    EXPECT_EQ(fake::calls,
              (Calls{"hpe1412_func(3,7)", "hpe1412_error_message(0,1073676293,&)", "hpe1412_trigCoun(3,1)",
                     "hpe1412_initImm(3)", "hpe1412_timedFetch_Q(3,10000,&,&)"}));

    fake::reset();
    fake::statuses["hpe1412_timedFetch_Q"] = 0x3FFF0005;
    EXPECT_EQ(measureI(&value), 0x3FFF0005);
    EXPECT_EQ(dmmStatus, 0x3FFF0005);
}

TEST_F(GaugeOnFakes, ReadingWithoutAPlaceForTheResultDoesNotCrash)
{
    viDMM = 2;
    fake::reading = 1.0;
    EXPECT_EQ(measureU(nullptr), 0);
    EXPECT_EQ(fake::calls, Calls{"voltra_measure_Q(2,5,&)"});
}

// ---- ranges ------------------------------------------------------------------

TEST_F(GaugeOnFakes, VoltageRangeIsTheLowestThatHoldsTheValue)
{
    const struct {
        double u;
        const char *range;
    } cases[] = {
        {0.0, "0.1"}, {0.05, "0.1"}, {0.1, "0.1"},   {-0.1, "0.1"}, {0.1001, "1"}, {-0.5, "1"},
        {1.0, "1"},   {-1.0, "1"},   {1.0001, "10"}, {10.0, "10"},  {-25.0, "10"},
    };
    viHP1412 = 4;
    for (const auto &c : cases) {
        fake::calls.clear();
        EXPECT_EQ(measSetURange(c.u), 0);
        EXPECT_EQ(fake::calls, Calls{std::string("hpe1412_voltDcRang(4,0,") + c.range + ")"}) << "u = " << c.u;
    }
}

TEST_F(GaugeOnFakes, ResistanceRangeIsTheNextPowerOfTenAboveNinetyFivePercent)
{
    const struct {
        double r;
        const char *range;
    } cases[] = {
        {50.0, "100"},    {-3.0, "100"},     {105.0, "100"}, {110.0, "1000"}, {1000.0, "1000"},
        {1052.0, "1000"}, {1100.0, "10000"}, {2e7, "1e+08"}, {5e8, "1e+08"},  {1e30, "1e+08"},
    };
    viHP1412 = 4;
    for (const auto &c : cases) {
        fake::calls.clear();
        EXPECT_EQ(measSetResRange(c.r), 0);
        EXPECT_EQ(fake::calls, Calls{std::string("hpe1412_resRang(4,0,") + c.range + ")"}) << "r = " << c.r;
    }
}

TEST_F(GaugeOnFakes, ResistanceRangeAtAnExactPowerOfTenTakesTheNextOne)
{
    viHP1412 = 4;
    // 0.95 r exactly 1000 and exactly 1e4 in binary: the next power up.
    const double exactly[] = {1000.0, 10000.0};
    const char *expected[] = {"hpe1412_resRang(4,0,10000)", "hpe1412_resRang(4,0,100000)"};
    for (int i = 0; i < 2; ++i) {
        double r = exactly[i] / 0.95;
        while (0.95 * r < exactly[i])
            r = std::nextafter(r, 1e300);
        while (0.95 * r > exactly[i])
            r = std::nextafter(r, 0.0);
        if (0.95 * r != exactly[i])
            continue; // no such double: nothing to check
        fake::calls.clear();
        measSetResRange(r);
        EXPECT_EQ(fake::calls, Calls{expected[i]});
    }
}

struct RangeOrderCase {
    std::vector<Kind> open;
    std::string voltageEntry;    // "" = no call
    std::string resistanceEntry; // "" = no call
};

TEST_F(GaugeOnFakes, RangesGoToTheFirstOpenKindOfTheirOwnOrder)
{
    const RangeOrderCase cases[] = {
        {{HP1412, MVOLTRIX}, "hpe1412_voltDcRang", "hpe1412_resRang"},
        {{HP3458, VOLTRIX}, "voltrix_voltDcRang", "hp3458a_resRang"},
        {{VOLTRA, VOLTRIX}, "voltrix_voltDcRang", "voltrix_fresRang"},
        {{VOLTRA, MVOLTRIX}, "voltra_voltDcRang", "voltra_fresRang"},
        {{MVOLTRIX}, "mvoltrix_voltDcRang", "mvoltrix_fresRang"},
        {{HP3458}, "", "hp3458a_resRang"},
        {{}, "", ""},
    };
    for (const RangeOrderCase &c : cases) {
        SCOPED_TRACE(c.voltageEntry + " / " + c.resistanceEntry);
        viHP1412 = viHP3458 = viDMM = viDMM1 = viM_DMM1 = 0;
        for (Kind kind : c.open)
            sessionOf(kind) = 6;
        fake::calls.clear();
        measSetURange(5.0);
        measSetResRange(500.0);
        Calls expected;
        if (!c.voltageEntry.empty())
            expected.push_back(c.voltageEntry + "(6,0,10)");
        if (!c.resistanceEntry.empty())
            expected.push_back(c.resistanceEntry + "(6,0,1000)");
        EXPECT_EQ(fake::calls, expected);
    }
}

TEST_F(GaugeOnFakes, RangeStatusIsExaminedOnlyWhereTheKindCallsForIt)
{
    const struct {
        Kind kind;
        bool resistance;
        const char *entry;
        bool examined;
    } cases[] = {
        {HP1412, false, "hpe1412_voltDcRang", true},    {VOLTRA, false, "voltra_voltDcRang", true},
        {MVOLTRIX, false, "mvoltrix_voltDcRang", true}, {VOLTRIX, false, "voltrix_voltDcRang", false},
        {HP1412, true, "hpe1412_resRang", true},        {VOLTRA, true, "voltra_fresRang", true},
        {MVOLTRIX, true, "mvoltrix_fresRang", true},    {HP3458, true, "hp3458a_resRang", false},
        {VOLTRIX, true, "voltrix_fresRang", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        viHP1412 = viHP3458 = viDMM = viDMM1 = viM_DMM1 = 0;
        sessionOf(c.kind) = 8;
        fake::statuses.clear();
        fake::statuses[c.entry] = -11;
        dmmStatus = 3;
        multimeterState.setting.voltage = {};
        const ViStatus result = c.resistance ? measSetResRange(2000.0) : measSetURange(0.5);
        EXPECT_EQ(result, c.examined ? -11 : 3);
        EXPECT_EQ(dmmStatus, c.examined ? -11 : 3);
        // The uncertainty is worked on a range only once the meter took it.
        if (!c.resistance && c.examined) {
            EXPECT_FALSE(multimeterState.setting.voltage.accepted);
        }
    }
}

TEST_F(GaugeOnFakes, VoltageRangeWithOnlyTheGpibMultimeterChangesNothing)
{
    viHP3458 = 2;
    dmmStatus = 0x3FFF0001;
    EXPECT_EQ(measSetURange(0.05), 0x3FFF0001);
    EXPECT_TRUE(fake::calls.empty());
}

// ---- configuration -------------------------------------------------------------

Calls configurationCalls(const std::string &prefix, int session, int function)
{
    const std::string s = std::to_string(session);
    const std::string f = std::to_string(function);
    return {prefix + "_measure_Q(" + s + "," + f + ",&)",
            prefix + "_voltDcRang(" + s + ",0,10)",
            prefix + "_voltDcNplc(" + s + ",100)",
            prefix + "_currDcRang(" + s + ",0,0.01)",
            prefix + "_currDcNplc(" + s + ",100)",
            prefix + "_configure(" + s + "," + f + ")",
            prefix + "_trigCoun(" + s + ",1)",
            prefix + "_trigDel(" + s + ",0,0)",
            prefix + "_trigSour(" + s + ",0,0)"};
}

TEST_F(GaugeOnFakes, ConfigurationMakesTheNineCallsOnVoltrixElseMvoltrix)
{
    viDMM1 = 3;
    viM_DMM1 = 4;
    // Failures are not looked at: every call is made.
    fake::statuses["voltrix_measure_Q"] = -1;
    fake::statuses["voltrix_configure"] = -1;
    configMultimeter(7);
    EXPECT_EQ(fake::calls, configurationCalls("voltrix", 3, 7));
    EXPECT_EQ(dmmStatus, 0);

    viDMM1 = 0;
    fake::calls.clear();
    configMultimeter(5);
    EXPECT_EQ(fake::calls, configurationCalls("mvoltrix", 4, 5));

    viM_DMM1 = 0;
    viHP1412 = viHP3458 = viDMM = 1;
    fake::calls.clear();
    configMultimeter(5);
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(GaugeOnFakes, WithHpe1412AndMvoltrixOpenReadingsAndRangesGoToHpe1412)
{
    viHP1412 = 1;
    viM_DMM1 = 2;
    configMultimeter(5);
    measSetURange(10.0);
    double value;
    measureU(&value);
    measureI(&value);
    EXPECT_EQ(fake::callsOf("mvoltrix_"), configurationCalls("mvoltrix", 2, 5));
    EXPECT_EQ(fake::callsOf("hpe1412_").size(), 1u + 4u + 4u);
}

// ---- presence and closing --------------------------------------------------------

TEST_F(GaugeOnFakes, AnyOpenMultimeterCountsButNotTheCarrier)
{
    EXPECT_EQ(hasMultimeter(), 0);
    viNM = 7;
    EXPECT_EQ(hasMultimeter(), 0);
    for (Kind kind : {HP1412, HP3458, VOLTRA, VOLTRIX, MVOLTRIX}) {
        sessionOf(kind) = 1;
        EXPECT_EQ(hasMultimeter(), 1);
        sessionOf(kind) = 0;
    }
}

TEST_F(GaugeOnFakes, ClosingAtExitClosesEveryOpenKindTheMezzanineBeforeItsCarrier)
{
    const struct {
        std::vector<Kind> open;
        bool carrier;
        Calls expected;
    } cases[] = {
        {{HP1412, MVOLTRIX}, true, {"hpe1412_close(21)", "mvoltrix_close(25)", "korbus_close(26)"}},
        {{HP3458, VOLTRIX}, false, {"hp3458a_close(22)", "voltrix_close(24)"}},
        {{VOLTRA, VOLTRIX}, false, {"voltrix_close(24)", "voltra_close(23)"}},
        {{MVOLTRIX}, true, {"mvoltrix_close(25)", "korbus_close(26)"}},
        {{}, true, {"korbus_close(26)"}},
        {{}, false, {}},
    };
    for (const auto &c : cases) {
        viHP1412 = viHP3458 = viDMM = viDMM1 = viM_DMM1 = viNM = 0;
        for (Kind kind : c.open)
            sessionOf(kind) = 21 + kind;
        if (c.carrier)
            viNM = 26;
        fake::calls.clear();
        closeMultimeter();
        EXPECT_EQ(fake::calls, c.expected);
        EXPECT_EQ(viHP1412 | viHP3458 | viDMM | viDMM1 | viM_DMM1 | viNM, 0u);
    }
}

TEST_F(GaugeOnFakes, ClosingNeverCallsThroughAnUnboundCarrierPointer)
{
    viNM = 5;
    p_korbus_close = nullptr;
    closeMultimeter();
    EXPECT_EQ(viNM, 0u);
    EXPECT_TRUE(fake::calls.empty());
}

} // namespace
