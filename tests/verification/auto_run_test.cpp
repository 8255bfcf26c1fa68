// The automatic verification run against the fake driver and multimeter:
// order of calls and waits, what is entered, stops, failures, the verdict.
#include <algorithm>
#include <cmath>

#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "panel/verification/verification.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"
#include "tests/verification/fake_bench.h"
#include "tests/verification/sheet_fixture.h"

namespace {

class AutoRunTest : public SheetTest {
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        ui::DisplayPanel(hPP);
        shellState.vi = 1;
        SetupChlp(&logFile, logName);
        ui::SetCtrlVal(hPP, PP_auto_p, 1);
        auto_p(hPP, PP_auto_p, ui::EVENT_COMMIT, nullptr, 0, 0);
        ASSERT_EQ(auto_pov, 1);
        fake::bench().calls.clear();
        op_.onPump = [this] { ++pumps_; };
    }
    void TearDown() override
    {
        shellState.vi = 0;
        SheetTest::TearDown();
    }

    void run(int mode)
    {
        ui::SetCtrlVal(hPP, PP_MODE, mode);
        op_.seen.clear();
        setP(hPP, PP_SET, ui::EVENT_COMMIT, nullptr, 0, 0);
    }
    std::string button(ui::CtrlAttribute attr)
    {
        std::string text;
        ui::GetCtrlAttribute(hPP, PP_SET, attr, &text);
        return text;
    }
    double cell(int table, int column, int row)
    {
        double value = NAN;
        ui::GetTableCellVal(hPP, table, ui::MakePoint(column, row), &value);
        return value;
    }
    std::string textCell(int table, int column, int row)
    {
        const ui::Control *c = ui::Model::instance().control(hPP, table);
        const ui::TableCell &cell = c->table.rows.at(row - 1).at(column - 1);
        return c->table.holdsText(cell) ? cell.text : "";
    }
    // Rows that say their step was not verified.
    int notVerifiedRows(int table)
    {
        int n = 0;
        for (int row = 1; row <= rows(table); ++row)
            n += textCell(table, 4, row) == "не поверено";
        return n;
    }
    std::vector<std::string> &calls() { return fake::bench().calls; }
    std::string lastPopup() { return op_.seen.empty() ? "" : op_.seen.back().title + "|" + op_.seen.back().text; }
    void expectIdleButton()
    {
        EXPECT_EQ(button(ui::ATTR_LABEL_TEXT), "Старт");
        EXPECT_EQ(button(ui::ATTR_CALLBACK_NAME), "setP");
        EXPECT_EQ(stop_pov, 0);
    }

    int pumps_ = 0;
};

TEST_F(AutoRunTest, VoltageRunVisitsEveryPointOnEveryChannelInOrder)
{
    std::vector<std::string> runningButton;
    fake::bench().duringReading = [&](int n) {
        if (n == 1)
            runningButton = {button(ui::ATTR_LABEL_TEXT), button(ui::ATTR_CALLBACK_NAME)};
    };
    run(1);
    EXPECT_EQ(runningButton, (std::vector<std::string>{"Остановить", "setStop"}));

    ASSERT_EQ(rows(PP_TABLE_U), 192);
    for (int p = 0; p < 12; ++p)
        for (int ch = 1; ch <= 16; ++ch) {
            int row = p * 16 + ch;
            ASSERT_EQ(cell(PP_TABLE_U, 1, row), ch);
            ASSERT_EQ(cell(PP_TABLE_U, 2, row), point_U[p]);
        }
    EXPECT_EQ(pumps_, 192) << "one event pass per channel step";
    EXPECT_EQ(fake::bench().calls_of("meter 5"), 1);
    EXPECT_EQ(fake::bench().calls_of("range"), 12);
    EXPECT_EQ(fake::bench().calls_of("wait 0.05"), 1 + 192 * 3);
    EXPECT_EQ(fake::bench().calls_of("wait"), 1 + 192 * 3);

    // The opening, the first point and its first two channels, call by call.
    std::vector<std::string> head(calls().begin(), calls().begin() + 20);
    EXPECT_EQ(head, (std::vector<std::string>{"wait 0.05",        "meter 5",    "range 10",   "config 1 10 10 1",
                                              "wait 0.05",        "switch 0 0", "switch 1 1", "switch 0 0",
                                              "wait 0.05",        "switch 1 1", "wait 0.05",  "read",
                                              "config 2 10 10 1", "wait 0.05",  "switch 0 0", "switch 2 1",
                                              "switch 0 0",       "wait 0.05",  "switch 2 1", "wait 0.05"}));
    // A negative point gets a negative limit.
    EXPECT_NE(std::find(calls().begin(), calls().end(), "config 16 -10 -0.01 1"), calls().end());

    EXPECT_EQ(lastPopup(), "ТАРВО|Поверка напряжения завершена,\nнеисправностей не обнаружено.");
    EXPECT_EQ(op_.seen.front().title, "Переключение кабеля");
    EXPECT_EQ(op_.seen.front().text, "Подключите кабель для измерения напряжения");
    EXPECT_EQ(logLines().back(), " Поверка напряжения завершена, неисправностей не обнаружено.");
    EXPECT_TRUE(
        fileBytes("tarvo.log").ends_with(inFileForm(" Поверка напряжения завершена, неисправностей не обнаружено.\n")));
    expectIdleButton();
    EXPECT_EQ(chanOn, 16) << "the last channel stays on";
}

TEST_F(AutoRunTest, CurrentRunReadsMilliamperesWithTheLongerLeadIn)
{
    ui::SetCtrlVal(hPP, PP_R, 470);
    fake::bench().output = [](int ch, double set) { return set + (ch == 4 ? 0.03 : 0.0); };
    run(0);
    int r = 0;
    ui::GetCtrlVal(hPP, PP_R, &r);
    EXPECT_EQ(r, 1000);
    ASSERT_EQ(rows(PP_TABLE_I), 8 * 16);
    EXPECT_EQ(rows(PP_TABLE_U), 0);
    EXPECT_NEAR(cell(PP_TABLE_I, 3, 1), 10.0, 1e-9);
    EXPECT_NEAR(cell(PP_TABLE_I, 4, 4), 0.03, 1e-9);
    EXPECT_EQ(errorCellColour(PP_TABLE_I, 4), 0xFF0000);
    EXPECT_NE(errorCellColour(PP_TABLE_I, 5), 0xFF0000);
    EXPECT_EQ(calls()[0], "wait 2");
    EXPECT_EQ(calls()[1], "meter 7");
    EXPECT_EQ(fake::bench().calls_of("range"), 0);
    EXPECT_EQ(fake::bench().calls_of("wait 0.05"), 128 * 2);
    EXPECT_EQ(calls()[2], "config 1 10 10 0");
    EXPECT_NE(std::find(calls().begin(), calls().end(), "config 1 -10 -10 0"), calls().end());
    EXPECT_EQ(op_.seen.front().text, "Подключите кабель для измерения тока");
    EXPECT_EQ(lastPopup(), "ТАРВО|При выполнении поверки по току\nбыли обнаружены несоответствия норме.");
    EXPECT_EQ(logLines().back(), "При выполнении поверки по току были обнаружены несоответствия норме.");
    EXPECT_EQ(fault_pov, 0);
    expectIdleButton();
}

TEST_F(AutoRunTest, StopEndsTheRunAfterTheStepInProgress)
{
    fake::bench().duringReading = [](int n) {
        if (n == 20) {
            ASSERT_EQ(ui::Model::instance().operatorPress(hPP, PP_SET), 0) << ui::lastErrorText();
        }
    };
    run(1);
    EXPECT_EQ(rows(PP_TABLE_U), 20);
    EXPECT_EQ(op_.seen.size(), 1u) << "only the cable question, no closing pop-up";
    EXPECT_EQ(logLines().back(),
              "Поверка напряжения остановлена на канале 5 при заданном 7.0000 В; серия не завершена.");
    expectIdleButton();
}

TEST_F(AutoRunTest, NoToContinueEndsTheRunAfterTheStep)
{
    fake::bench().output = [](int ch, double set) { return set + (ch == 5 ? 0.01 : 0.0); };
    op_.yesNoAnswers = {1, 0}; // cable yes, then stop at the first fault
    run(1);
    EXPECT_EQ(rows(PP_TABLE_U), 5);
    EXPECT_EQ(op_.seen.back().title, "Не норма");
    EXPECT_EQ(logLines().back(),
              "Поверка напряжения остановлена на канале 6 при заданном 10.0000 В; серия не завершена.");
    EXPECT_EQ(fault_pov, 1) << "kept for the next run's verdict";
    expectIdleButton();
}

TEST_F(AutoRunTest, AStopLeftByAManualEntryEndsTheRunAtOnce)
{
    auto_pov = 0;
    op_.yesNoAnswers = {0};
    enterManual(1, 1.0, 1.5);
    ASSERT_EQ(stop_pov, 1);
    auto_pov = 1;
    ui::SetCtrlVal(hPP, PP_CHAN, 9u);
    header_pov = 0;
    fake::bench().calls.clear();
    run(1);
    EXPECT_EQ(rows(PP_TABLE_U), 1);
    EXPECT_EQ(fake::bench().calls_of("config"), 0);
    EXPECT_EQ(fake::bench().calls_of("meter 5"), 1);
    unsigned short channel = 0;
    ui::GetCtrlVal(hPP, PP_CHAN, &channel);
    EXPECT_EQ(channel, 1) << "the mode reset ran";
    EXPECT_EQ(header_pov, 1);
    EXPECT_EQ(op_.seen.size(), 1u);
    EXPECT_EQ(logLines().back(),
              "Поверка напряжения остановлена на канале 1 при заданном 10.0000 В; серия не завершена.");
    expectIdleButton();
}

// An empty list starts no run: no cable question, nothing set or measured,
// and no closing verdict that would claim a pass; the operator is told. A
// fault an earlier run left stays for the next one.
TEST_F(AutoRunTest, AnEmptyListStartsNoRun)
{
    for (int earlierFault : {0, 1}) {
        points_U = 0;
        fault_pov = earlierFault;
        fake::bench().calls.clear();
        const std::size_t lines = logLines().size();
        run(1);
        EXPECT_EQ(rows(PP_TABLE_U), 0);
        EXPECT_TRUE(fake::bench().calls.empty());
        ASSERT_EQ(op_.seen.size(), 1u);
        EXPECT_EQ(lastPopup(), "Автоповерка|Автоповерка напряжения не начата: список точек напряжения пуст.");
        EXPECT_EQ(logLines().size(), lines);
        EXPECT_EQ(fault_pov, earlierFault);
        expectIdleButton();
    }
}

TEST_F(AutoRunTest, NoToTheCableQuestionStartsNothing)
{
    op_.yesNoAnswers = {0};
    stop_pov = 1;
    run(1);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(op_.seen.size(), 1u);
    expectIdleButton();
}

// A step the module refuses is not verified, and neither are the channels of
// that point behind it; the series goes on and closes with the fault verdict.
TEST_F(AutoRunTest, DriverFailureLeavesTheRestOfThePointNotVerified)
{
    struct {
        const char *kind;
        int failAt;
        int notVerified;
        int firstRow; // the refused step
    } cases[] = {
        {"config", 20, 13, 16 + 4}, // point 2, channel 4: channels 4..16
        {"switch", 3, 16, 1},       // first channel's switch-off fails: the whole first point
        {"switch", 4, 16, 1},       // its switch-on fails
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        fake::resetBench();
        fake::bench().failAt[c.kind] = c.failAt;
        int before = rows(PP_TABLE_U);
        int missedBefore = notVerifiedRows(PP_TABLE_U);
        run(1);
        EXPECT_EQ(rows(PP_TABLE_U) - before, 192);
        EXPECT_EQ(notVerifiedRows(PP_TABLE_U) - missedBefore, c.notVerified);
        EXPECT_EQ(textCell(PP_TABLE_U, 3, before + c.firstRow), "не задано");
        EXPECT_EQ(lastPopup(), "ТАРВО|При выполнении поверки по напряжению\nбыли обнаружены несоответствия норме.");
        expectIdleButton();
    }
    const std::vector<std::string> log = logLines();
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string &line) { return line.find("не задано (модуль: ") != std::string::npos; }),
        3);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string &line) {
                                return line.find("не задано (точка пропущена после отказа модуля на канале") !=
                                    std::string::npos;
                            }),
              12 + 15 + 15);
}

// A range the meter refused: that point is read on no known range, so none
// of its channels is verified; the next point goes on.
TEST_F(AutoRunTest, APointWhoseRangeTheMeterRefusedIsNotVerified)
{
    fake::bench().failAt["range"] = 2;
    run(1);
    ASSERT_EQ(rows(PP_TABLE_U), 192);
    EXPECT_EQ(notVerifiedRows(PP_TABLE_U), 16);
    for (int row = 17; row <= 32; ++row)
        EXPECT_EQ(textCell(PP_TABLE_U, 3, row), "не задано") << row;
    EXPECT_EQ(textCell(PP_TABLE_U, 3, 33).find("не задано"), std::string::npos);
    const std::vector<std::string> log = logLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string &line) {
                                return line.find("не задано (мультиметр не принял предел измерения: meter error)") !=
                                    std::string::npos;
                            }),
              16);
}

TEST_F(AutoRunTest, AMissedReadingIsARowThatSaysSo)
{
    fake::bench().failAt["read"] = 3;
    run(1);
    ASSERT_EQ(rows(PP_TABLE_U), 192);
    EXPECT_EQ(cell(PP_TABLE_U, 1, 3), 3);
    EXPECT_EQ(cell(PP_TABLE_U, 2, 3), 10.0);
    EXPECT_EQ(textCell(PP_TABLE_U, 3, 3), "нет отсчёта");
    EXPECT_EQ(textCell(PP_TABLE_U, 4, 3), "не поверено");
    EXPECT_EQ(errorCellColour(PP_TABLE_U, 3), 0xFF0000);
    EXPECT_EQ(notVerifiedRows(PP_TABLE_U), 1);
    ASSERT_GE(op_.seen.size(), 3u);
    EXPECT_EQ(op_.seen[1].title + "|" + op_.seen[1].text, "Нет отсчёта|Мультиметр не дал отсчёта.\nПродолжить?");
    EXPECT_EQ(lastPopup(), "ТАРВО|При выполнении поверки по напряжению\nбыли обнаружены несоответствия норме.");
    const std::vector<std::string> log = logLines();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string &line) {
                               return line.starts_with("3         10.0000В   нет отсчёта (") &&
                                   line.ends_with(") не поверено");
                           }),
              log.end());
}

// A meter driver that hands over a NaN or an infinity as a reading has given
// none: the row says so, and the protocol never shows "nanВ".
class OddReading : public AutoRunTest, public ::testing::WithParamInterface<double> {};

TEST_P(OddReading, IsAMissedReading)
{
    const double odd = GetParam();
    fake::bench().output = [odd](int channel, double set) { return channel == 3 ? odd : set; };
    run(1);
    ASSERT_EQ(rows(PP_TABLE_U), 192);
    EXPECT_EQ(textCell(PP_TABLE_U, 3, 3), "нет отсчёта");
    EXPECT_EQ(textCell(PP_TABLE_U, 4, 3), "не поверено");
    const std::vector<std::string> log = logLines();
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "3         10.0000В   нет отсчёта (отсчёт мультиметра не является конечным числом) не поверено"),
        log.end());
    for (const std::string &line : log) {
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        EXPECT_EQ(line.find("inf"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Readings, OddReading, ::testing::Values(std::nan(""), HUGE_VAL, -HUGE_VAL));

TEST_F(AutoRunTest, NoAfterAMissedReadingStopsTheSeries)
{
    fake::bench().failAt["read"] = 3;
    op_.yesNoAnswers = {1, 0};
    run(1);
    EXPECT_EQ(rows(PP_TABLE_U), 3);
    EXPECT_EQ(logLines().back(),
              "Поверка напряжения остановлена на канале 4 при заданном 10.0000 В; серия не завершена.");
    expectIdleButton();
}

TEST_F(AutoRunTest, PointsTheSetFieldCannotHoldAreNotVerifiedNotClamped)
{
    point_U[0] = 12.5;
    point_U[1] = 1.0;
    point_U[2] = -10.5;
    points_U = 3;
    run(1);
    ASSERT_EQ(rows(PP_TABLE_U), 48);
    for (int row = 1; row <= 16; ++row) {
        EXPECT_EQ(cell(PP_TABLE_U, 1, row), row);
        EXPECT_EQ(cell(PP_TABLE_U, 2, row), 12.5);
        EXPECT_EQ(textCell(PP_TABLE_U, 3, row), "не задано");
        EXPECT_EQ(cell(PP_TABLE_U, 2, 16 + row), 1.0);
        EXPECT_EQ(cell(PP_TABLE_U, 2, 32 + row), -10.5);
    }
    EXPECT_EQ(notVerifiedRows(PP_TABLE_U), 32);
    EXPECT_EQ(fake::bench().calls_of("range"), 1);
    for (const std::string &call : calls())
        if (call.rfind("config", 0) == 0) {
            EXPECT_NE(call.find(" 10 1 1"), std::string::npos) << call;
        }
    EXPECT_NE(status().find("-10.5000"), std::string::npos) << status();
    const std::vector<std::string> log = logLines();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "16         12.5000В   не задано (вне диапазона поля «заданное» -10...10) не поверено"),
              log.end());
    EXPECT_EQ(lastPopup(), "ТАРВО|При выполнении поверки по напряжению\nбыли обнаружены несоответствия норме.");
}

TEST_F(AutoRunTest, ReadingsBeyondTheReadingFieldAreRecordedAsRead)
{
    point_U[0] = 10.0;
    points_U = 1;
    fake::bench().output = [](int, double) { return 11.75; };
    op_.yesNoAnswers = {1};
    for (int i = 0; i < 16; ++i)
        op_.yesNoAnswers.push_back(1);
    run(1);
    ASSERT_EQ(rows(PP_TABLE_U), 16);
    EXPECT_EQ(cell(PP_TABLE_U, 3, 1), 11.75);
    EXPECT_NEAR(cell(PP_TABLE_U, 4, 1), 1.75, 1e-12);
}

// Only the run's stop button reaches the program while the run goes on.
TEST_F(AutoRunTest, ClearingTheBoxMidRunIsRefusedAndTheRunGoesOn)
{
    std::string labelAfter;
    fake::bench().duringReading = [&](int n) {
        if (n == 5) {
            EXPECT_EQ(ui::Model::instance().operatorSetValue(hPP, PP_auto_p, 0), ui::UIE_BAD_CONTROL);
            EXPECT_NE(ui::lastErrorText().find("«автоматическая поверка»"), std::string::npos) << ui::lastErrorText();
        }
        if (n == 7)
            labelAfter = button(ui::ATTR_LABEL_TEXT);
    };
    run(1);
    EXPECT_EQ(labelAfter, "Остановить");
    EXPECT_EQ(auto_pov, 1);
    EXPECT_EQ(rows(PP_TABLE_U), 192);
    EXPECT_EQ(button(ui::ATTR_LABEL_TEXT), "Старт");
    EXPECT_EQ(button(ui::ATTR_CALLBACK_NAME), "setP");
}

TEST_F(AutoRunTest, TheBoxSwitchesThePageLook)
{
    auto visible = [](int control) {
        int v = -1;
        ui::GetCtrlAttribute(hPP, control, ui::ATTR_CTRL_VISIBLE, &v);
        return v;
    };
    std::string label;
    ui::GetCtrlAttribute(hPP, PP_SET, ui::ATTR_LABEL_TEXT, &label);
    EXPECT_EQ(label, "Старт");
    EXPECT_EQ(visible(PP_INPUT) + visible(PP_U_I) + visible(PP_R), 0);

    ui::SetCtrlVal(hPP, PP_auto_p, 0);
    auto_p(hPP, PP_auto_p, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(auto_pov, 0);
    ui::GetCtrlAttribute(hPP, PP_SET, ui::ATTR_LABEL_TEXT, &label);
    EXPECT_EQ(label, "Установить");
    EXPECT_EQ(visible(PP_INPUT) + visible(PP_U_I) + visible(PP_R), 3);
}

TEST_F(AutoRunTest, ManualSetSwitchesOnlyAnotherChannel)
{
    ui::SetCtrlVal(hPP, PP_auto_p, 0);
    auto_p(hPP, PP_auto_p, ui::EVENT_COMMIT, nullptr, 0, 0);
    struct {
        int mode;
        unsigned channel;
        double set;
        std::vector<std::string> calls;
    } cases[] = {
        {1, 3, 2.5, {"config 3 10 2.5 1", "switch 0 0", "switch 3 1"}},
        {1, 3, -2.5, {"config 3 -10 -2.5 1"}},
        {0, 4, 5.0, {"config 4 5 10 0", "switch 0 0", "switch 4 1"}},
        {0, 4, -5.0, {"config 4 -5 -10 0"}},
    };
    for (const auto &c : cases) {
        fake::bench().calls.clear();
        ui::SetCtrlVal(hPP, PP_MODE, c.mode);
        ui::SetCtrlVal(hPP, PP_CHAN, c.channel);
        ui::SetCtrlVal(hPP, PP_U_Z, c.set);
        setP(hPP, PP_SET, ui::EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(chanOn, static_cast<int>(c.channel));
    }
}

TEST_F(AutoRunTest, AFailedManualSetIsRecordedAsNotVerified)
{
    ui::SetCtrlVal(hPP, PP_auto_p, 0);
    auto_p(hPP, PP_auto_p, ui::EVENT_COMMIT, nullptr, 0, 0);
    fake::bench().failAt["config"] = 1;
    stop_pov = 1;
    ui::SetActiveCtrl(hPP, PP_SET);
    ui::SetCtrlVal(hPP, PP_U_Z, 2.0);
    setP(hPP, PP_SET, ui::EVENT_COMMIT, nullptr, 0, 0);
    int active = 0;
    ui::GetActiveCtrl(hPP, &active);
    EXPECT_EQ(active, PP_SET);
    EXPECT_EQ(stop_pov, 1);
    EXPECT_EQ(chanOn, 0);
    double prefill = 0;
    ui::GetCtrlVal(hPP, PP_U_I, &prefill);
    EXPECT_EQ(prefill, 2.0);
    ASSERT_EQ(rows(PP_TABLE_U), 1);
    EXPECT_EQ(textCell(PP_TABLE_U, 3, 1), "не задано");
    EXPECT_EQ(fault_pov, 1);
    EXPECT_TRUE(logLines().back().starts_with("1          2.0000В   не задано (модуль: ")) << logLines().back();
    EXPECT_FALSE(status().empty());
}

TEST_F(AutoRunTest, AFailedSwitchLeavesTheChannelOff)
{
    ui::SetCtrlVal(hPP, PP_CHAN, 6u);
    fake::bench().failAt["switch"] = 2;
    ui::SetActiveCtrl(hPP, PP_SET);
    setChan(hPP, PP_CHAN, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(chanOn, 0);
    int active = 0;
    ui::GetActiveCtrl(hPP, &active);
    EXPECT_EQ(active, PP_SET);
    setChan(hPP, PP_CHAN, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(chanOn, 6);
    ui::GetActiveCtrl(hPP, &active);
    EXPECT_EQ(active, PP_U_Z);
}

} // namespace
