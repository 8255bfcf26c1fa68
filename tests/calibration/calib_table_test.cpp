// The table, the record's defaults, the selectors and the control output.
#include "tests/calibration/calib_fixture.h"

#include <cstring>
#include <vector>

#include "panel/resources/p_tarvo.h"
#include "platform/ui/ui.h"
#include "tests/calibration/virtual_time.h"

namespace {

// Indexed by range, then by point. Only ranges 0 to 2 appear here, because range 3 shows other
// points and coefficients instead of codes.
const double kRows[3][4] = {{9.8, 0.05, -0.05, -9.8}, {2.0, 0.05, -0.05, -2.0}, {9.8, 3.1, -3.1, -9.8}};
// The uncalibrated law's codes of the stored defaults.
const uint16_t kCodes[3][4] = {{656, 32604, 32931, 64879}, {39321, 33314, 32221, 26214}, {64879, 42925, 22610, 656}};

} // namespace

TEST_F(CalibSheet, FreshRecordShowsDefaultsInEveryRangeAndChannel)
{
    // Channels 1, 9 and 16 take in both ends of the channel index, so a slip in the chan - 1
    // offset shows up.
    EXPECT_EQ(Calc->tag, CALC_TAG);
    for (int chan : {1, 9, 16})
        for (int r = 0; r < 3; ++r) {
            select(chan, r);
            for (int k = 1; k <= 4; ++k) {
                SCOPED_TRACE(testing::Message() << "chan " << chan << " range " << r << " point " << k);
                EXPECT_DOUBLE_EQ(cell(k, 1), kRows[r][k - 1]);
                EXPECT_DOUBLE_EQ(cell(k, 2), kRows[r][k - 1]);
                // Range 0 is stored with its sign turned: the table shows 9.8 while the record
                // holds -9.8. That is why its first code is the low 656, where range 2 has 64879
                // for the same shown value. Codes of opposite values add up to 65535, as 656 +
                // 64879 do.
                EXPECT_DOUBLE_EQ(Calc->point[chan - 1][r][k - 1], r == 0 ? -kRows[r][k - 1] : kRows[r][k - 1]);
                EXPECT_EQ(Calc->code[chan - 1][r][k - 1], kCodes[r][k - 1]);
            }
        }
}

TEST_F(CalibSheet, AdcRangeShowsItsPointsAndDefaultCoefficientsAndLeavesRowThree)
{
    // 77.0 is a marker in row 3. Selecting range 3 rewrites rows 1 and 2 only, so the marker has
    // to survive in all four columns.
    for (int k = 1; k <= 4; ++k)
        ui::SetTableCellVal(hCP, CP_TABLE, ui::MakePoint(k, 3), 77.0);
    select(1, 3);
    const double points[4] = {5, 1, -1, -5};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_DOUBLE_EQ(cell(k, 1), points[k - 1]);
        EXPECT_DOUBLE_EQ(cell(k, 2), 0.883);
        EXPECT_DOUBLE_EQ(cell(k, 3), 77.0);
    }
}

TEST_F(CalibSheet, ValidTagsKeepWhatTheyVouchFor)
{
    struct Case {
        int32_t tag;
        double expectedCoef;
    };
    // Both tags keep points and codes, but the old one does not vouch for the ADC coefficients:
    // the 0.5 planted below falls back to 0.883 under CALC_TAG_OLD and stays under CALC_TAG.
    // Either way initCalc leaves the current tag behind.
    for (const Case c : {Case{CALC_TAG_OLD, 0.883}, Case{CALC_TAG, 0.5}}) {
        Calc->tag = c.tag;
        // Channel 5, range 1, third point. Both planted values differ from the defaults, -0.05 and
        // 32221, so a record filled afresh could not pass for a kept one.
        Calc->point[4][1][2] = -0.07;
        Calc->code[4][1][2] = 1234;
        for (double &coef : Calc->adcCoef)
            coef = 0.5;
        initCalc();
        EXPECT_EQ(Calc->tag, CALC_TAG);
        EXPECT_DOUBLE_EQ(Calc->point[4][1][2], -0.07);
        EXPECT_EQ(Calc->code[4][1][2], 1234);
        EXPECT_DOUBLE_EQ(Calc->adcCoef[3], c.expectedCoef);
    }
}

TEST_F(CalibSheet, WithoutSessionNothingTouchesTheRecord)
{
    Calc = nullptr;
    shellState.vi = 0;
    // The marker differs from the 0.05 that range 1 has there and from the 0.883 that range 3
    // would put there, so a redraw of the row by either would be noticed.
    ui::SetTableCellVal(hCP, CP_TABLE, ui::MakePoint(2, 2), 42.0);
    EXPECT_EQ(initCalc(), 0);
    EXPECT_EQ(changeTable(), 0);
    EXPECT_DOUBLE_EQ(cell(2, 1), 0.05);
    EXPECT_DOUBLE_EQ(cell(2, 2), 42.0);
    select(1, 3);
    EXPECT_DOUBLE_EQ(cell(2, 2), 42.0);
    // The driver refuses the output and says so.
    commit(ctrlMesure);
    EXPECT_EQ(shellState.status, VI_ERROR_INV_OBJECT);
    EXPECT_NE(message(), "");
}

struct ControlCase {
    int range;
    double value;
    // The fields are channel, current, voltage and mode. Range 0 puts the value in the current
    // field with mode 0, the others put it in the voltage field with mode 1. The remaining field
    // is a limit of 1.0 carrying the sign of the value: -0.5 in range 1 gives {3, -1.0, -0.5, 1}.
    fake::Config expected; // channel 3
};

class ControlOutput : public CalibSheet, public testing::WithParamInterface<ControlCase> {};

TEST_P(ControlOutput, SetsValueWithLimitOfItsSign)
{
    const ControlCase c = GetParam();
    select(3, c.range);
    // The control output switches on the pending channel before configuring it, then clears the
    // mark and records the channel in chanOn.
    chanPending = 3;
    ui::SetCtrlVal(hCP, CP_CONTROL_VAL, c.value);
    commit(ctrlMesure);
    ASSERT_EQ(m().configs.size(), 1u);
    EXPECT_EQ(m().configs[0], c.expected);
    EXPECT_EQ(m().calls, (std::vector<std::string>{"switch 3 1", "config"}));
    EXPECT_EQ(chanOn, 3);
    EXPECT_EQ(chanPending, 0);
    EXPECT_EQ(calibtest::waits(), std::vector<double>{0.1});
    EXPECT_EQ(shellState.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlOutput,
                         testing::Values(ControlCase{0, -2.0, {3, -2.0, -1.0, 0}},
                                         ControlCase{0, 2.0, {3, 2.0, 1.0, 0}},
                                         ControlCase{1, -0.5, {3, -1.0, -0.5, 1}},
                                         ControlCase{2, 3.5, {3, 1.0, 3.5, 1}}, ControlCase{3, 5.0, {3, 1.0, 5.0, 1}}));

TEST_F(CalibSheet, SecondControlOutputDoesNotSwitchAgain)
{
    // The first commit uses up the pending channel 1, so the second finds nothing to switch and
    // only configures again.
    commit(ctrlMesure);
    commit(ctrlMesure);
    EXPECT_EQ(m().calls, (std::vector<std::string>{"switch 1 1", "config", "config"}));
}

TEST_F(CalibSheet, FailingSwitchOnStopsTheControlOutput)
{
    // Fails the first switch call. The channel must stay pending, or the next attempt would
    // configure an output that was never switched on.
    m().failAt["switch"] = 1;
    commit(ctrlMesure);
    EXPECT_TRUE(m().configs.empty());
    EXPECT_EQ(chanPending, 1);
    EXPECT_EQ(chanOn, 0);
    EXPECT_EQ(message(), "driver status " + std::to_string(fake::kFailure));
}

TEST_F(CalibSheet, ChannelChangeSwitchesOffAndArmsTheNewChannel)
{
    chanOn = 1;
    chanPending = 0;
    ui::SetCtrlVal(hCP, CP_CHAN, 7u);
    ChanCallback(hCP, CP_CHAN, ui::EVENT_VAL_CHANGED, nullptr, 0, 0);
    // Channel 0 with state 0 turns off whichever output is on. The new channel is only marked as
    // pending; no call switches it on until the next control output.
    EXPECT_EQ(m().calls, std::vector<std::string>{"switch 0 0"});
    EXPECT_EQ(chanOn, 0);
    EXPECT_EQ(chanPending, 7);

    // A range change leaves the output alone; the unit follows the range.
    m().calls.clear();
    ui::SetCtrlVal(hCP, CP_DIAP, 2);
    DiapCallback(hCP, CP_DIAP, ui::EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_TRUE(m().calls.empty());
    int unit = -1;
    ui::GetCtrlVal(hCP, CP_ED_IZM, &unit);
    EXPECT_EQ(unit, 2);
    EXPECT_DOUBLE_EQ(cell(2, 1), 3.1);
}

TEST_F(CalibSheet, FailingSwitchOffKeepsTheOldChannel)
{
    chanOn = 1;
    chanPending = 0;
    m().failAt["switch"] = 1;
    ui::SetCtrlVal(hCP, CP_CHAN, 7u);
    ChanCallback(hCP, CP_CHAN, ui::EVENT_VAL_CHANGED, nullptr, 0, 0);
    // The output is still on after the refused switch, so the state must go on naming channel 1
    // and must not arm channel 7.
    EXPECT_EQ(chanOn, 1);
    EXPECT_EQ(chanPending, 0);
    EXPECT_NE(message(), "");
}

TEST_F(CalibSheet, TableFocusShowsAndHidesTheMark)
{
    activate(3, 2);
    // While the table has the focus, row 1 has one colour throughout. When the focus goes, the
    // column of the active cell is marked in row 1, although the active cell itself is in row 2
    // and stays there.
    changeMpTable(hCP, CP_TABLE, ui::EVENT_GOT_FOCUS, nullptr, 0, 0);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(cellColour(k, 1), 0xE0E0E0);
    changeMpTable(hCP, CP_TABLE, ui::EVENT_LOST_FOCUS, nullptr, 0, 0);
    EXPECT_EQ(cellColour(3, 1), 0x008080);
    ui::Point active{};
    ui::GetActiveTableCell(hCP, CP_TABLE, &active);
    EXPECT_EQ(active.x, 3);
    EXPECT_EQ(active.y, 2);
}

TEST_F(CalibSheet, ChangeCoefficientsButtonIsHarmless)
{
    const CalcRecord before = *Calc;
    commit(changeCf);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): untouched means the same bytes
    EXPECT_EQ(std::memcmp(&before, Calc, sizeof before), 0);
    EXPECT_TRUE(m().calls.empty());
    EXPECT_EQ(unsavedFlag, 0);
}
