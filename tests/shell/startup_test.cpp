// Start-up and shut-down of the whole program, driven by a scripted operator.
#include <gtest/gtest.h>

#include <string>

#include "panel/resources/p_tarvo.h"
#include "panel/shell/shell.h"
#include "panel/si/si.h"
#include "panel/verification/verification.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"
#include "tests/shell/program_run.h"

namespace {

using shelltest::countOf;
using shelltest::prepareBench;
using shelltest::runProgram;

// The transcript writes a line break as a backslash and an n, hence the doubled backslash here.
const char kDemoMessage[] =
    "message pop-up \"ТАРВО\": \"Инструмент не найден\\nПанель запускается в демонстрационном режиме\"";

// A failed read is recorded as a test failure but does not stop the caller, which goes on with
// whatever the variable holds, -1 at the start.
int ctrlInt(int panel, int control)
{
    int value = -1;
    EXPECT_GE(ui::GetCtrlVal(panel, control, &value), 0);
    return value;
}

std::string siTitle()
{
    std::string title;
    ui::GetPanelAttribute(ui::Model::instance().findPanel("SI"), ui::ATTR_TITLE, &title);
    return title;
}

TEST(StartUp, WithoutModuleRunsInDemonstrationMode)
{
    prepareBench("none");
    const auto run = runProgram(R"(
expect-popup "Инструмент не найден\nПанель запускается в демонстрационном режиме"
expect MP LED off
expect MP I 0
expect MP K 0
expect MP S 0
press MP EXIT
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(run.returned, 0);
    EXPECT_TRUE(run.scriptFinished);
    EXPECT_EQ(countOf(run.transcript, kDemoMessage), 1) << run.transcript;
    // No selection dialog without instruments, and no question at the exit.
    EXPECT_EQ(ui::Model::instance().findPanel("SI"), 0);
    EXPECT_EQ(countOf(run.transcript, "confirmation"), 0);
    EXPECT_EQ(shellState.vi, 0u);
    EXPECT_EQ(Calc, nullptr);
    EXPECT_EQ(quitFlag, 1);
}

TEST(StartUp, PreparesTheCalibrationSheet)
{
    prepareBench("none");
    // The one answer is for the demonstration-mode pop-up; the checks below then read the panels
    // as the run left them.
    const auto run = runProgram(R"(
answer ok
press MP EXIT
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;

    unsigned chan = 0;
    ui::GetCtrlVal(hCP, CP_CHAN, &chan);
    EXPECT_EQ(chan, 1u);
    EXPECT_EQ(ctrlInt(hCP, CP_DIAP), 0);
    EXPECT_EQ(unsavedFlag, 0);
    // Starts outside the table, whose cells count from 1, so an untouched point fails the checks.
    ui::Point active{0, 0};
    ui::GetActiveTableCell(hCP, CP_TABLE, &active);
    EXPECT_EQ(active.x, 1);
    EXPECT_EQ(active.y, 1);

    // Plane 0 is the front one, so the decoration lies over the controls it overlaps.
    int z = -1;
    ui::GetCtrlAttribute(hCP, CP_DECORATION, ui::ATTR_ZPLANE_POSITION, &z);
    EXPECT_EQ(z, 0);
    // The group it hides cannot be operated before a multimeter is chosen.
    EXPECT_TRUE(ui::Model::instance().covered(hCP, CP_C_1));

    // Control numbers by channel: 34 for channel 1, then 32 down to 18 for channels 2 to 16. With
    // 33 left out no single formula fits, so the table is indexed with channel - 1.
    const int boxes[16] = {34, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18};
    for (int channel = 1; channel <= 16; ++channel) {
        std::string label;
        ui::GetCtrlAttribute(hCP, boxes[channel - 1], ui::ATTR_LABEL_TEXT, &label);
        EXPECT_EQ(label, std::to_string(channel)) << "check box of channel " << channel;
    }

    for (int row = 1; row <= 2; ++row)
        for (int column = 1; column <= 4; ++column) {
            int colour = -1;
            // A point takes the column first: MakePoint(2, 1) is the second cell of the first row.
            // Of the eight cells only 1,1, the active one, has a colour of its own.
            ui::GetTableCellAttribute(hCP, CP_TABLE, ui::MakePoint(column, row), ui::ATTR_TEXT_BGCOLOR, &colour);
            EXPECT_EQ(colour, column == 1 && row == 1 ? 0x008080 : 0xE0E0E0) << "cell " << column << "," << row;
        }

    int sheet = 0;
    ui::GetActiveTabSheet(hMP, hTab, &sheet);
    EXPECT_EQ(sheet, hCP);
    int visible = 0;
    ui::GetPanelAttribute(hMP, ui::ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
}

TEST(StartUp, OpensTheChosenModule)
{
    prepareBench("");
    const auto run = runProgram(R"(
expect-rows SI LIST 1
press SI OK
expect MP LED on
expect MP I 0
expect MP K 0
expect MP S 2
menu MNU_EXIT
expect-popup "Завершить работу с ТАРВО ?" yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(run.returned, 0);
    EXPECT_EQ(siTitle(), "Выберите ТАРВО");
    EXPECT_EQ(countOf(run.transcript, "notice: \"\\nПодождите,\\n\\nидет открытие инструмента ТАРВО\\n\""), 1)
        << run.transcript;
    EXPECT_EQ(countOf(run.transcript, "демонстрационном"), 0);
    EXPECT_EQ(countOf(run.transcript,
                      "confirmation pop-up \"Панель внешней калибровки ТАРВО\": \"Завершить работу с ТАРВО ?\""),
              1);
    int colour = 0;
    ui::GetCtrlAttribute(hMP, MP_LED, ui::ATTR_ON_COLOR, &colour);
    EXPECT_EQ(colour, 0x00FF00);
    // Stops here on null, since the next line reads through the pointer.
    ASSERT_NE(tarvo, nullptr);
    EXPECT_EQ(tarvo->Model, 0x141);
    // Shut down: the session is closed and the record goes with it.
    EXPECT_EQ(shellState.vi, 0u);
    EXPECT_EQ(Calc, nullptr);
    EXPECT_TRUE(ui::Model::instance().quitRequested());
}

TEST(StartUp, ClosingTheDialogIsACancel)
{
    prepareBench("");
    // The dialog has an instrument to offer, yet closing it must lead to the same pop-up as a
    // bench with none. Closing MP then ends the run with no question to answer.
    const auto run = runProgram(R"(
close SI
expect-popup "Инструмент не найден\nПанель запускается в демонстрационном режиме"
expect MP LED off
close MP
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(run.returned, 0);
    EXPECT_EQ(tarvo, nullptr);
    EXPECT_EQ(shellState.vi, 0u);
}

TEST(Exit, DeclinedQuestionKeepsTheProgramRunning)
{
    prepareBench("");
    const auto run = runProgram(R"(
press SI OK
press MP EXIT
expect-popup "Завершить работу с ТАРВО?" no
expect MP LED on
set CP CHAN 4
expect CP CHAN 4
menu MNU_EXIT
expect-popup "Завершить работу с ТАРВО ?" no
press MP EXIT
expect-popup "Завершить работу с ТАРВО?" yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(run.returned, 0);
    EXPECT_TRUE(run.scriptFinished);
    // The button's question has no space before the question mark and the menu's has one, so of
    // the three questions asked only the two from the button match.
    EXPECT_EQ(countOf(run.transcript, "\"Панель внешней калибровки ТАРВО\": \"Завершить работу с ТАРВО?\""), 2);
}

} // namespace
