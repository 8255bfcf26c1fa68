// The selection dialog, operated by a scripted operator over a hand-made table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "panel/si/si.h"
#include "platform/ui/model.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

namespace {

// Each test starts from the same four records. Two of them share model 0x141 and sit at table
// indexes 0 and 2, so that a row number in a filtered list differs from the table index.
class SelectDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSelectionCallbacks();
        // The rest of the table must be zero, since records left from an earlier test would
        // otherwise turn up in the lists.
        std::memset(Instruments, 0, sizeof Instruments);
        add(0, 0x141, "Н.М.  Л.А.крейта:0x00, слот:2\n(VXI0::8::INSTR)");
        add(1, 0x243, "Модель 0x243 Л.А.крейта:0x00, слот:5\n(VXI0::32::INSTR)");
        add(2, 0x141, "Модель 0x141 Л.А.крейта:0x00, слот:7\n(VXI0::56::INSTR)");
        add(3, 0x20, "Kvadron, USB (№:KB1) мезонин N 2 модель 0x20");
    }

    static void add(int index, ViUInt16 model, const char *description)
    {
        Instruments[index].Model = model;
        std::snprintf(Instruments[index].Description, sizeof Instruments[index].Description, "%s", description);
    }

    // Runs a selection while the script operates the dialog.
    template <typename Call> InstrRecord *operate(const std::string &script, Call call)
    {
        // The operator is a local object that the UI reaches through a pointer, so it is taken out
        // again before this function returns.
        ui::ScriptedOperator op(script, "dialog script");
        ui::setFrontend(&op);
        InstrRecord *chosen = nullptr;
        // A script that stops early becomes a test failure here. Letting the exception out would
        // skip the reset below and leave the UI pointing at a destroyed operator.
        try {
            chosen = call();
        } catch (const ui::ScriptStopped &e) {
            ADD_FAILURE() << e.what();
        }
        ui::setFrontend(nullptr);
        // Steps left over also fail the test: they mean that the dialog closed sooner than the
        // script expected. The transcript shows how far it got.
        EXPECT_TRUE(op.finished()) << op.transcriptText();
        return chosen;
    }

    // The panel number is looked up by name on every call and never stored, so the helpers hold no
    // number from an earlier selection.
    static int panel() { return ui::Model::instance().findPanel("SI"); }
    static int control(const char *constant) { return ui::Model::instance().findControl(panel(), constant); }
    static bool shown()
    {
        // Starting from 0 makes the panel count as hidden if the attribute call does not write a
        // value.
        int visible = 0;
        ui::GetPanelAttribute(panel(), ui::ATTR_VISIBLE, &visible);
        return visible != 0;
    }
    static std::string label(int index)
    {
        std::string text;
        ui::GetLabelFromIndex(panel(), control("LIST"), index, &text);
        return text;
    }
};

TEST_F(SelectDialog, ChooseWithoutTouchingTheListTakesTheFirst)
{
    // Two rows are expected because only records 0 and 2 have model 0x141. Pressing OK without a
    // pick relies on the first row being selected already.
    InstrRecord *chosen =
        operate("expect-rows SI LIST 2\npress SI OK\n", [] { return SelectInstrument("Выберите ТАРВО", 0x141); });
    EXPECT_EQ(chosen, &Instruments[0]);
    EXPECT_FALSE(shown());
    std::string title;
    ui::GetPanelAttribute(panel(), ui::ATTR_TITLE, &title);
    EXPECT_EQ(title, "Выберите ТАРВО");
    // One line per entry, the line break replaced by two spaces; the value is the table index.
    EXPECT_EQ(label(0), "Н.М.  Л.А.крейта:0x00, слот:2  (VXI0::8::INSTR)");
    // Row 1 of the filtered list stands for table index 2; it is this stored value, not the row
    // number, that leads back to the record.
    int value = -1;
    ui::GetValueFromIndex(panel(), control("LIST"), 1, &value);
    EXPECT_EQ(value, 2);
}

TEST_F(SelectDialog, PickingAnEntryChoosesIt)
{
    // The same row gives two different records: in the list filtered by 0x141, row 1 is
    // Instruments[2], while in the unfiltered list it is Instruments[1].
    EXPECT_EQ(operate("pick SI LIST 1\n", [] { return SelectInstrument("Выберите ТАРВО", 0x141); }), &Instruments[2]);
    EXPECT_EQ(operate("pick SI LIST 1 double\n", [] { return SelectInstrumentAll("Все"); }), &Instruments[1]);
}

TEST_F(SelectDialog, CancelAndClosingReturnNothing)
{
    // The cancel button and the window's close box must behave alike, so both go through the same
    // checks.
    for (const char *script : {"press SI CANCEL\n", "close SI\n"}) {
        // A choice made before does not survive a cancel.
        ASSERT_EQ(operate("press SI OK\n", [] { return SelectInstrument("Выберите ТАРВО", 0x141); }), &Instruments[0]);
        EXPECT_EQ(operate(script, [] { return SelectInstrument("Выберите ТАРВО", 0x141); }), nullptr) << script;
        EXPECT_FALSE(shown());
    }
}

TEST_F(SelectDialog, SecondCallShowsOnlyItsModelUnderItsTitle)
{
    operate("press SI OK\n", [] { return SelectInstrument("Выберите ТАРВО", 0x141); });
    // The earlier selection left two rows and another title on the panel. One row here shows that
    // the list is emptied before it is filled again.
    InstrRecord *chosen =
        operate("expect-rows SI LIST 1\npress SI OK\n", [] { return SelectInstrument("Выберите HP1412", 0x243); });
    EXPECT_EQ(chosen, &Instruments[1]);
    std::string title;
    ui::GetPanelAttribute(panel(), ui::ATTR_TITLE, &title);
    EXPECT_EQ(title, "Выберите HP1412");
    EXPECT_EQ(label(0), "Модель 0x243 Л.А.крейта:0x00, слот:5  (VXI0::32::INSTR)");
}

TEST_F(SelectDialog, NoEntryOfTheModelShowsNoDialog)
{
    // An empty script: any wait for the operator would stop the run.
    EXPECT_EQ(operate("", [] { return SelectInstrument("Выберите DMM1", 0x144); }), nullptr);
    EXPECT_FALSE(shown());
}

TEST_F(SelectDialog, RestoresTheWaitCursor)
{
    // Both starting states are tried, because a dialog that simply switched the cursor on or off
    // at the end would pass one of them.
    ui::SetWaitCursor(1);
    operate("press SI OK\n", [] { return SelectInstrument("Выберите ТАРВО", 0x141); });
    EXPECT_EQ(ui::GetWaitCursorState(), 1);
    ui::SetWaitCursor(0);
    operate("press SI OK\n", [] { return SelectInstrument("Выберите ТАРВО", 0x141); });
    EXPECT_EQ(ui::GetWaitCursorState(), 0);
}

TEST_F(SelectDialog, IsLaidOutAsDesigned)
{
    // A complete selection runs first so that the panel exists in the model; it can still be
    // examined there after the dialog is hidden.
    operate("press SI OK\n", [] { return SelectInstrument("Выберите ТАРВО", 0x141); });
    const ui::Panel *p = ui::Model::instance().panel(panel());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 517);
    EXPECT_EQ(p->height, 335);
    EXPECT_EQ(p->backColor, 0xC0C0C0);
    // Closing the window is tied to the cancel button, which is why both return nothing.
    EXPECT_EQ(p->closeCtrl, control("CANCEL"));
    struct Expected {
        const char *constant;
        const char *label;
        int top, left, width, height, tab;
    };
    // The numbers follow the order of the struct: top, left, width, height, tab. OK therefore sits
    // 41 down and 408 across, and the list comes last in tab order.
    const Expected controls[] = {
        {"OK", "Выбрать", 41, 408, 103, 25, 0},
        {"CANCEL", "Отмена", 84, 408, 103, 25, 1},
        {"LIST", "", 3, 14, 385, 323, 2},
    };
    for (const Expected &e : controls) {
        const ui::Control *c = ui::Model::instance().control(panel(), control(e.constant));
        // ASSERT is needed here because the checks below dereference the pointer.
        ASSERT_NE(c, nullptr) << e.constant;
        EXPECT_EQ(c->label, e.label);
        EXPECT_EQ(c->top, e.top) << e.constant;
        EXPECT_EQ(c->left, e.left) << e.constant;
        EXPECT_EQ(c->width, e.width) << e.constant;
        EXPECT_EQ(c->height, e.height) << e.constant;
        EXPECT_EQ(c->tabPosition, e.tab) << e.constant;
    }
    EXPECT_EQ(ui::Model::instance().control(panel(), control("LIST"))->textBgColor, 0xFFFFFF);
    EXPECT_EQ(ui::Model::instance().control(panel(), control("OK"))->textBgColor, 0xC0C0C0);
}

} // namespace
