// Manual verification on the sheet: the limit chosen, the verdict, the red
// error cell, the question that follows a failure, and refused entries.
#include <cmath>

#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "panel/verification/verification.h"
#include "platform/ui/ui.h"
#include "tests/verification/fake_bench.h"
#include "tests/verification/sheet_fixture.h"

namespace {

constexpr int red = 0xFF0000;

struct ToleranceCase {
    int mode; // 1 voltage, 0 current
    double setValue;
    double typed; // what the operator types into U_I
    int resistance;
    double reading; // what the table must hold
    bool fault;
};

double cell(int table, int column, int row)
{
    double value = NAN;
    ui::GetTableCellVal(hPP, table, ui::MakePoint(column, row), &value);
    return value;
}

TEST_F(SheetTest, ResultsAreJudgedAgainstTheLimitOfTheirPoint)
{
    // Distinct limits show which one each point is judged against.
    MaxDeltaU_2 = 0.001;
    MaxDeltaU_10 = 0.005;
    const ToleranceCase cases[] = {
        {1, 1.0, 1.003, 0, 1.003, true},                                        // 0.003 over the small limit
        {1, 1.0, 0.9995, 0, 0.9995, false},   {1, 0.5, 0.501, 0, 0.501, false}, // equal to the limit passes
        {1, 2.0, 2.003, 0, 2.003, true},                                        // 2.0 V is still the small limit
        {1, 2.01, 2.013, 0, 2.013, false},                                      // 2.01 V takes the large one
        {1, -2.99, -2.993, 0, -2.993, false}, {1, 3.0, 3.006, 0, 3.006, true},
        {0, 5.0, 5.01, 1000, 5.01, false}, // mA across 1 kOhm: volts = mA
        {0, 5.0, 2.5, 500, 5.0, false},       {0, 5.0, 5.03, 1000, 5.03, true},
        {0, 1.0, 1.02, 1000, 1.02, false}, // equal to MaxDeltaI
    };
    int expectRows[2] = {0, 0};
    for (const ToleranceCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " set " << c.setValue << " typed " << c.typed);
        int table = c.mode ? PP_TABLE_U : PP_TABLE_I;
        std::size_t popups = op_.seen.size();
        enterManual(c.mode, c.setValue, c.typed, c.resistance, 7);
        int row = ++expectRows[c.mode];
        ASSERT_EQ(rows(table), row);
        EXPECT_DOUBLE_EQ(cell(table, 1, row), 7.0);
        EXPECT_DOUBLE_EQ(cell(table, 2, row), c.setValue);
        EXPECT_NEAR(cell(table, 3, row), c.reading, 1e-12);
        EXPECT_NEAR(cell(table, 4, row), c.reading - c.setValue, 1e-12);
        EXPECT_EQ(errorCellColour(table, row) == red, c.fault);
        std::string last = logLines().back();
        EXPECT_EQ(last.ends_with(" не норма"), c.fault) << last;
        EXPECT_EQ(op_.seen.size(), popups + (c.fault ? 1 : 0));
        if (c.fault) {
            EXPECT_EQ(op_.seen.back().title, "Не норма");
            EXPECT_EQ(op_.seen.back().text, "Полученное значение не соответствует норме.\nПродолжить?");
        }
    }
    EXPECT_EQ(fault_pov, 1);
    EXPECT_EQ(stop_pov, 0); // every question was answered yes
}

TEST_F(SheetTest, NoToTheQuestionLeavesAStopRequest)
{
    op_.yesNoAnswers = {0};
    enterManual(1, 1.0, 1.01);
    EXPECT_EQ(stop_pov, 1);
    // The next manual set clears it.
    setP(hPP, PP_SET, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(stop_pov, 0);
}

TEST_F(SheetTest, ZeroLoadResistorIsRefusedAndNothingIsRecorded)
{
    enterManual(0, 5.0, 5.0, 0);
    EXPECT_EQ(rows(PP_TABLE_I), 0);
    EXPECT_TRUE(logLines().empty());
    EXPECT_NE(status().find("R = 0"), std::string::npos) << status();
    EXPECT_EQ(fault_pov, 0);
    // With a resistor it goes through.
    enterManual(0, 5.0, 5.0, 1000);
    EXPECT_EQ(rows(PP_TABLE_I), 1);
}

TEST_F(SheetTest, ManualSetPrefillsTheExpectedReading)
{
    struct {
        int mode;
        double setValue;
        int resistance;
        double prefill;
    } cases[] = {{1, 2.5, 1000, 2.5}, {0, 5.0, 1000, 5.0}, {0, 5.0, 500, 2.5}, {0, 5.0, 0, 0.0}};
    for (const auto &c : cases) {
        ui::SetCtrlVal(hPP, PP_MODE, c.mode);
        ui::SetCtrlVal(hPP, PP_U_Z, c.setValue);
        ui::SetCtrlVal(hPP, PP_R, c.resistance);
        setP(hPP, PP_SET, ui::EVENT_COMMIT, nullptr, 0, 0);
        double prefill = NAN;
        ui::GetCtrlVal(hPP, PP_U_I, &prefill);
        EXPECT_DOUBLE_EQ(prefill, c.prefill);
        int active = 0;
        ui::GetActiveCtrl(hPP, &active);
        EXPECT_EQ(active, PP_U_I);
    }
}

TEST_F(SheetTest, ModeChangeSwitchesTableUnitAndResetsTheEntry)
{
    ui::SetCtrlVal(hPP, PP_CHAN, 5u);
    ui::SetCtrlVal(hPP, PP_U_Z, 3.0);
    ui::SetCtrlVal(hPP, PP_U_I, 3.0);
    header_pov = 0;
    for (int mode : {0, 1}) {
        ui::SetCtrlVal(hPP, PP_MODE, mode);
        setModeP(hPP, PP_MODE, ui::EVENT_COMMIT, nullptr, 0, 0);
        int visibleU = -1, visibleI = -1, visibleR = -1;
        ui::GetCtrlAttribute(hPP, PP_TABLE_U, ui::ATTR_CTRL_VISIBLE, &visibleU);
        ui::GetCtrlAttribute(hPP, PP_TABLE_I, ui::ATTR_CTRL_VISIBLE, &visibleI);
        ui::GetCtrlAttribute(hPP, PP_R, ui::ATTR_CTRL_VISIBLE, &visibleR);
        EXPECT_EQ(visibleU, mode);
        EXPECT_EQ(visibleI, 1 - mode);
        EXPECT_EQ(visibleR, 1 - mode);
        std::string unit;
        ui::GetCtrlVal(hPP, PP_ED_IZM, &unit);
        EXPECT_EQ(unit, mode ? "B" : "мА");
        unsigned short channel = 0;
        double setValue = -1, reading = -1;
        ui::GetCtrlVal(hPP, PP_CHAN, &channel);
        ui::GetCtrlVal(hPP, PP_U_Z, &setValue);
        ui::GetCtrlVal(hPP, PP_U_I, &reading);
        EXPECT_EQ(channel, 1);
        EXPECT_EQ(setValue, 0.0);
        EXPECT_EQ(reading, 0.0);
        EXPECT_EQ(header_pov, 1);
    }
}

TEST_F(SheetTest, EditingMovesTheFocusToTheNextButton)
{
    struct {
        ui::CtrlCallback callback;
        int control;
        int event;
        int focus; // 0: unchanged
    } cases[] = {
        {vavChgU_Z, PP_U_Z, ui::EVENT_VAL_CHANGED, PP_SET},
        {vavChgU_I, PP_U_I, ui::EVENT_COMMIT, PP_INPUT},
        {vavChgU_Z, PP_U_Z, ui::EVENT_COMMIT, PP_SET},
        {vavChgU_I, PP_U_I, ui::EVENT_VAL_CHANGED, PP_INPUT},
    };
    for (const auto &c : cases) {
        ui::SetActiveCtrl(hPP, PP_MODE);
        c.callback(hPP, c.control, ui::EVENT_GOT_FOCUS, nullptr, 0, 0);
        int active = 0;
        ui::GetActiveCtrl(hPP, &active);
        EXPECT_EQ(active, PP_MODE);
        c.callback(hPP, c.control, c.event, nullptr, 0, 0);
        ui::GetActiveCtrl(hPP, &active);
        EXPECT_EQ(active, c.focus);
    }
}

TEST_F(SheetTest, AutomaticModeNeedsAModuleAndAMultimeter)
{
    // Demonstration mode: the flag keeps its value whatever the box shows.
    ui::SetCtrlVal(hPP, PP_auto_p, 1);
    auto_p(hPP, PP_auto_p, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(auto_pov, 0);

    // A module but no multimeter: refused, and the box is cleared again.
    fake::bench().meterOpen = false;
    shellState.vi = 1; // never called: the refusal comes before any driver call
    ui::SetCtrlVal(hPP, PP_auto_p, 1);
    auto_p(hPP, PP_auto_p, ui::EVENT_COMMIT, nullptr, 0, 0);
    shellState.vi = 0;
    EXPECT_EQ(auto_pov, 0);
    int ticked = -1;
    ui::GetCtrlVal(hPP, PP_auto_p, &ticked);
    EXPECT_EQ(ticked, 0);
    EXPECT_NE(status().find("мультиметр"), std::string::npos) << status();
    std::string label;
    ui::GetCtrlAttribute(hPP, PP_SET, ui::ATTR_LABEL_TEXT, &label);
    EXPECT_EQ(label, "Установить");
}

TEST_F(SheetTest, OkButtonClearsTheStatusLine)
{
    ui::SetCtrlVal(hMP, MP_MSG, "что-то");
    okMsgCB(hMP, MP_COMMANDBUTTON, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(status(), "");
}

} // namespace
