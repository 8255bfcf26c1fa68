// Calibration of one point by an entered value.
#include "tests/calibration/calib_fixture.h"

#include <cstring>
#include <vector>

#include "panel/resources/p_tarvo.h"
#include "platform/ui/ui.h"

namespace {
const char kRejected[] = "Попытка ввести неверное значение";
}

struct ProOutputCase {
    int range, point;
    fake::Config expected; // channel 5
};

class SetPoint : public CalibSheet, public testing::WithParamInterface<ProOutputCase> {};

TEST_P(SetPoint, ConfiguresTheNominalWithLimitOfItsSign)
{
    const ProOutputCase c = GetParam();
    select(5, c.range);
    activate(c.point, 1);
    chanPending = 5;
    commit(CalibrCallback);
    ASSERT_EQ(m().configs.size(), 1u);
    EXPECT_EQ(m().configs[0], c.expected);
    EXPECT_EQ(m().calls, (std::vector<std::string>{"config", "switch 5 1"}));
    EXPECT_EQ(chanOn, 5);
    EXPECT_TRUE(vpShown());
    double proposed = 0;
    ui::GetCtrlVal(hVP, VP_OUTPUT, &proposed);
    EXPECT_DOUBLE_EQ(proposed, cell(c.point, 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, SetPoint,
                         testing::Values(ProOutputCase{0, 1, {5, 9.8, 9.9, 0}}, ProOutputCase{0, 4, {5, -9.8, -9.9, 0}},
                                         ProOutputCase{1, 1, {5, 9.5, 2.0, 1}}, ProOutputCase{2, 3, {5, -9.5, -3.1, 1}},
                                         ProOutputCase{3, 4, {5, -9.5, -5.0, 1}}));

TEST_F(CalibSheet, FailingConfigStillOpensThePopUpButFailingSwitchDoesNot)
{
    m().failAt["config"] = 1;
    commit(CalibrCallback);
    EXPECT_TRUE(vpShown());
    EXPECT_NE(message(), "");
    ui::RemovePopup(hVP);

    chanPending = 2;
    m().failAt["switch"] = 2;
    commit(CalibrCallback);
    EXPECT_FALSE(vpShown());
    EXPECT_EQ(chanPending, 2);
}

struct EntryCase {
    int range, point;
    double entry;
    bool accepted;
};

class Entry : public CalibSheet, public testing::WithParamInterface<EntryCase> {};

TEST_P(Entry, IsCheckedAgainstTheNominal)
{
    const EntryCase c = GetParam();
    select(2, c.range);
    activate(c.point, 1);
    commit(CalibrCallback);
    const uint16_t codeI = Calc->codeI, codeU = Calc->codeU;
    const CalcRecord before = *Calc;
    const double rowTwo = cell(c.point, 2);
    enter(c.entry);

    const int ch = 1, i = c.point - 1;
    if (!c.accepted) {
        EXPECT_EQ(message(), kRejected);
        EXPECT_TRUE(vpShown());
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): untouched means the same bytes
        EXPECT_EQ(std::memcmp(&before, Calc, sizeof before), 0);
        EXPECT_DOUBLE_EQ(cell(c.point, 2), rowTwo);
        EXPECT_EQ(unsavedFlag, 0);
        return;
    }
    EXPECT_FALSE(vpShown());
    EXPECT_DOUBLE_EQ(cell(c.point, 2), c.entry);
    EXPECT_EQ(unsavedFlag, 1);
    if (c.range == 0) {
        EXPECT_DOUBLE_EQ(Calc->point[ch][0][i], -c.entry);
        EXPECT_EQ(Calc->code[ch][0][i], codeI);
    } else {
        EXPECT_DOUBLE_EQ(Calc->point[ch][c.range][i], c.entry);
        EXPECT_EQ(Calc->code[ch][c.range][i], codeU);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Entry,
                         testing::Values(EntryCase{0, 1, 10.8, true}, EntryCase{0, 1, 10.9, false},
                                         EntryCase{0, 1, 8.8, true}, EntryCase{0, 4, 9.8, false},
                                         EntryCase{1, 2, -0.05, false}, EntryCase{1, 2, 0.0, true},
                                         EntryCase{2, 3, -3.0, true}, EntryCase{2, 2, 4.2, false},
                                         // The ADC coefficient divides by the entry.
                                         EntryCase{3, 2, 0.0, false}, EntryCase{3, 3, 0.0, false}));

TEST_F(CalibSheet, AdcEntryStoresTheRatioOfReadingToValue)
{
    select(4, 3);
    activate(2, 1);
    m().adcReading = 2900;
    commit(CalibrCallback);
    enter(1.002);
    const double expected = (2900 / 32767.0 * 10.0) / 1.002;
    EXPECT_NEAR(Calc->adcCoef[1], 0.8833, 5e-5);
    EXPECT_DOUBLE_EQ(Calc->adcCoef[1], expected);
    EXPECT_DOUBLE_EQ(cell(2, 2), expected);
    EXPECT_EQ(m().calls.back(), "mACP 4");
    EXPECT_EQ(message(), "");
    EXPECT_EQ(unsavedFlag, 1);
}

TEST_F(CalibSheet, FailingAdcReadingKeepsTheCoefficientButMovesOn)
{
    select(4, 3);
    activate(2, 1);
    m().failAt["mACP"] = 1;
    commit(CalibrCallback);
    enter(1.0);
    EXPECT_DOUBLE_EQ(Calc->adcCoef[1], 0.883);
    EXPECT_EQ(message(), "driver status " + std::to_string(fake::kFailure));
    EXPECT_FALSE(vpShown());
    ui::Point active{};
    ui::GetActiveTableCell(hCP, CP_TABLE, &active);
    EXPECT_EQ(active.x, 3);
    EXPECT_EQ(unsavedFlag, 0);
}

TEST_F(CalibSheet, ActiveCellMovesToTheNextPointAndStopsAtTheLast)
{
    for (int k = 1; k <= 4; ++k) {
        commit(CalibrCallback);
        enter(cell(k, 1));
        ui::Point active{};
        ui::GetActiveTableCell(hCP, CP_TABLE, &active);
        const int next = k < 4 ? k + 1 : 4;
        EXPECT_EQ(active.x, next);
        EXPECT_EQ(active.y, 2);
        for (int col = 1; col <= 4; ++col)
            EXPECT_EQ(cellColour(col, 1), col == next ? 0x008080 : 0xE0E0E0) << "after point " << k;
    }
}

TEST_F(CalibSheet, CancelLeavesOutputOnAndRecordAlone)
{
    commit(CalibrCallback);
    const CalcRecord before = *Calc;
    ui::SetCtrlVal(hVP, VP_OUTPUT, 9.7);
    commit(CancelVP, hVP, VP_COMMANDBUTTON_2);
    EXPECT_FALSE(vpShown());
    EXPECT_EQ(chanOn, 1);
    EXPECT_EQ(m().on, 1);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): untouched means the same bytes
    EXPECT_EQ(std::memcmp(&before, Calc, sizeof before), 0);
    EXPECT_EQ(unsavedFlag, 0);
}

TEST_F(CalibSheet, WithoutSessionEntryGoesToTheTableOnly)
{
    shellState.vi = 0;
    Calc = nullptr;
    commit(CalibrCallback);
    EXPECT_TRUE(m().calls.empty());
    EXPECT_TRUE(vpShown());
    enter(9.5);
    EXPECT_DOUBLE_EQ(cell(1, 2), 9.5);
    EXPECT_FALSE(vpShown());
    EXPECT_EQ(unsavedFlag, 0);
    // The ADC range asks the driver, which refuses.
    select(1, 3);
    activate(1, 1);
    commit(CalibrCallback);
    enter(5.0);
    EXPECT_EQ(message(), "driver status " + std::to_string(VI_ERROR_INV_OBJECT));
}
