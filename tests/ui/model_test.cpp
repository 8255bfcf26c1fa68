// The run-time on the model: values, errors, operator input and its events.
#include "platform/ui/frontend.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ui;

struct Seen {
    int control, event;
    bool operator==(const Seen &) const = default;
};
std::vector<Seen> seen;

int recordEvent(int, int control, int event, void *, int, int)
{
    seen.push_back({control, event});
    return 0;
}

// A small panel built in code: a button, a numeric, a ring, a table, a text box.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model::instance().clear();
        setFrontend(nullptr);
        seen.clear();
        registerCallback("recordEvent", recordEvent);
        panel = NewPanel(0, "T", "test", 10, 10, 300, 400);
        button = NewCtrl(panel, CTRL_COMMAND_BUTTON, "BUTTON", "Go", 10, 10, 24, 80);
        numeric = NewCtrl(panel, CTRL_NUMERIC, "NUM", "n", 40, 10, 20, 80);
        ring = NewCtrl(panel, CTRL_RING, "RING", "", 70, 10, 20, 80);
        table = NewCtrl(panel, CTRL_TABLE, "TABLE", "", 100, 10, 100, 300);
        text = NewCtrl(panel, CTRL_TEXT_BOX, "TEXT", "", 210, 10, 80, 300);
        for (int c : {button, numeric, ring, table, text})
            SetCtrlAttribute(panel, c, ATTR_CALLBACK_NAME, "recordEvent");
        DisplayPanel(panel);
    }
    void TearDown() override { Model::instance().clear(); }

    int panel = 0, button = 0, numeric = 0, ring = 0, table = 0, text = 0;
};

TEST_F(Runtime, BadHandlesAndControlsAreRefusedWithAReason)
{
    double d;
    EXPECT_EQ(SetCtrlVal(panel + 100, button, 1), UIE_BAD_PANEL);
    EXPECT_NE(lastErrorText().find(std::to_string(panel + 100)), std::string::npos);
    EXPECT_EQ(GetCtrlVal(panel, 99, &d), UIE_BAD_CONTROL);
    EXPECT_NE(lastErrorText().find("99"), std::string::npos);
    EXPECT_EQ(DisplayPanel(-3), UIE_BAD_PANEL);
    EXPECT_EQ(RemovePopup(0), UIE_NOT_POPUP);
    EXPECT_EQ(RemovePopup(panel), UIE_NOT_POPUP);
    ASSERT_EQ(DiscardPanel(panel), 0);
    EXPECT_EQ(HidePanel(panel), UIE_BAD_PANEL);
    EXPECT_EQ(SetCtrlAttribute(panel, button, ATTR_DIMMED, 1), UIE_BAD_PANEL);
}

TEST_F(Runtime, ValuesOfTheWrongTypeAreRefusedAndChangeNothing)
{
    int i;
    std::string s;
    ASSERT_EQ(SetCtrlVal(panel, numeric, 2.5), 0);
    EXPECT_EQ(SetCtrlVal(panel, numeric, "text"), UIE_BAD_TYPE);
    EXPECT_EQ(GetCtrlVal(panel, numeric, &s), UIE_BAD_TYPE);
    EXPECT_EQ(GetCtrlVal(panel, numeric, &i), UIE_BAD_TYPE) << "a double read into an integer";
    EXPECT_EQ(SetCtrlVal(panel, button, 1), UIE_BAD_TYPE);
    EXPECT_EQ(SetCtrlVal(panel, text, 1.0), UIE_BAD_TYPE);
    EXPECT_EQ(SetCtrlAttribute(panel, button, ATTR_LABEL_TEXT, 3), UIE_BAD_TYPE);
    EXPECT_EQ(SetCtrlAttribute(panel, button, ATTR_CTRL_KIND, 3), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(SetCtrlAttribute(panel, button, ATTR_VISIBLE_LINES, 3), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(SetCtrlAttribute(panel, button, ATTR_CALLBACK_NAME, "notRegistered"), UIE_NO_CALLBACK);
    EXPECT_EQ(Model::instance().control(panel, button)->callbackName, "recordEvent");
    EXPECT_EQ(SetPanelAttribute(panel, ATTR_VISIBLE, 0), UIE_BAD_ATTRIBUTE);
    double d;
    ASSERT_EQ(GetCtrlVal(panel, numeric, &d), 0);
    EXPECT_EQ(d, 2.5);
}

TEST_F(Runtime, NumericsTakeTheirDataTypeAndRange)
{
    Control *c = Model::instance().controlMut(panel, numeric);
    c->dataType = NumType::UInt16;
    c->hasRange = true;
    c->minimum = 1;
    c->maximum = 16;
    struct {
        double in, out;
    } cases[] = {{5, 5}, {0, 1}, {17, 16}, {-3, 1}, {4.6, 5}, {16, 16}};
    for (auto cs : cases) {
        ASSERT_EQ(SetCtrlVal(panel, numeric, cs.in), 0);
        unsigned short v = 0;
        ASSERT_EQ(GetCtrlVal(panel, numeric, &v), 0);
        EXPECT_EQ(v, cs.out) << cs.in;
    }
    c->hasRange = false;
    ASSERT_EQ(SetCtrlVal(panel, numeric, 70000), 0);
    short s;
    EXPECT_EQ(GetCtrlVal(panel, numeric, &s), UIE_BAD_TYPE) << "65535 does not fit a short";
    unsigned u;
    ASSERT_EQ(GetCtrlVal(panel, numeric, &u), 0);
    EXPECT_EQ(u, 65535u);
}

TEST_F(Runtime, TextComesBackCutToTheBufferAndTerminated)
{
    int str = NewCtrl(panel, CTRL_STRING, "STR", "", 0, 200, 20, 100);
    ASSERT_EQ(SetCtrlVal(panel, str, "abcdef"), 0);
    char buf[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(GetCtrlVal(panel, str, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(GetCtrlVal(panel, str, buf, 0), UIE_OUT_OF_RANGE);
}

TEST_F(Runtime, TableCellsRowsAndRangesAreChecked)
{
    Control *t = Model::instance().controlMut(panel, table);
    t->table.columns.assign(4, TableColumn{});
    ASSERT_EQ(InsertTableRows(panel, table, -1, 2), 0);
    int rows;
    ASSERT_EQ(GetNumTableRows(panel, table, &rows), 0);
    EXPECT_EQ(rows, 2);
    double d;
    EXPECT_EQ(SetTableCellVal(panel, table, MakePoint(4, 2), 1.5), 0);
    EXPECT_EQ(GetTableCellVal(panel, table, MakePoint(4, 2), &d), 0);
    EXPECT_EQ(d, 1.5);
    for (Point bad : {MakePoint(0, 1), MakePoint(5, 1), MakePoint(1, 3), MakePoint(1, 0)}) {
        EXPECT_EQ(SetTableCellVal(panel, table, bad, 1.0), UIE_OUT_OF_RANGE);
        EXPECT_EQ(SetActiveTableCell(panel, table, bad), UIE_OUT_OF_RANGE);
        EXPECT_EQ(SetTableCellAttribute(panel, table, bad, ATTR_TEXT_BGCOLOR, 1), UIE_OUT_OF_RANGE);
    }
    EXPECT_EQ(SetTableCellVal(panel, table, MakePoint(1, 1), std::string("x")), UIE_BAD_TYPE);
    EXPECT_EQ(InsertTableRows(panel, table, 4, 1), UIE_OUT_OF_RANGE);
    // A range reaching past the table changes no cell at all.
    EXPECT_EQ(SetTableCellRangeAttribute(panel, table, MakeRect(1, 1, 3, 4), ATTR_TEXT_BGCOLOR, 0xE0E0E0),
              UIE_OUT_OF_RANGE);
    int colour;
    ASSERT_EQ(GetTableCellAttribute(panel, table, MakePoint(1, 1), ATTR_TEXT_BGCOLOR, &colour), 0);
    EXPECT_EQ(colour, 0xFFFFFF);
    ASSERT_EQ(SetTableCellRangeAttribute(panel, table, MakeRect(1, 1, 2, 4), ATTR_TEXT_BGCOLOR, 0xE0E0E0), 0);
    ASSERT_EQ(GetTableCellAttribute(panel, table, MakePoint(4, 2), ATTR_TEXT_BGCOLOR, &colour), 0);
    EXPECT_EQ(colour, 0xE0E0E0);
    EXPECT_EQ(SetCtrlAttribute(panel, table, ATTR_FIRST_VISIBLE_ROW, 3), UIE_OUT_OF_RANGE);
    EXPECT_EQ(SetCtrlAttribute(panel, table, ATTR_FIRST_VISIBLE_ROW, 2), 0);
}

TEST_F(Runtime, DeletedTableRowsTakeTheActiveCellAndScrollWithThem)
{
    Control *t = Model::instance().controlMut(panel, table);
    t->table.columns.assign(2, TableColumn{});
    ASSERT_EQ(InsertTableRows(panel, table, -1, 5), 0);
    for (int row = 1; row <= 5; ++row)
        ASSERT_EQ(SetTableCellVal(panel, table, MakePoint(1, row), double(row)), 0);
    ASSERT_EQ(SetActiveTableCell(panel, table, MakePoint(2, 5)), 0);
    ASSERT_EQ(SetCtrlAttribute(panel, table, ATTR_FIRST_VISIBLE_ROW, 5), 0);

    EXPECT_EQ(DeleteTableRows(panel, table, 2, 2), 0);
    int rows = 0;
    ASSERT_EQ(GetNumTableRows(panel, table, &rows), 0);
    EXPECT_EQ(rows, 3);
    double d = 0;
    ASSERT_EQ(GetTableCellVal(panel, table, MakePoint(1, 2), &d), 0);
    EXPECT_EQ(d, 4.0);
    Point active{};
    ASSERT_EQ(GetActiveTableCell(panel, table, &active), 0);
    EXPECT_EQ(active.y, 3);
    int first = 0;
    ASSERT_EQ(GetCtrlAttribute(panel, table, ATTR_FIRST_VISIBLE_ROW, &first), 0);
    EXPECT_EQ(first, 3);

    // Past the end: nothing deleted.
    for (auto [index, count] : {std::pair{0, 1}, {3, 2}, {4, 1}, {1, -2}})
        EXPECT_EQ(DeleteTableRows(panel, table, index, count), UIE_OUT_OF_RANGE) << index << " " << count;
    ASSERT_EQ(GetNumTableRows(panel, table, &rows), 0);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(DeleteTableRows(panel, table, 1, -1), 0);
    ASSERT_EQ(GetNumTableRows(panel, table, &rows), 0);
    EXPECT_EQ(rows, 0);
}

// A table of numbers can hold text in single cells, as a row that has no
// number to show needs; the cell's type decides which value it takes.
TEST_F(Runtime, ACellOfATableOfNumbersCanHoldText)
{
    Control *t = Model::instance().controlMut(panel, table);
    t->table.columns.assign(2, TableColumn{});
    ASSERT_EQ(InsertTableRows(panel, table, -1, 1), 0);
    const Point cell = MakePoint(2, 1);
    ASSERT_EQ(SetTableCellVal(panel, table, cell, 2.5), 0);
    int type = -1;
    ASSERT_EQ(GetTableCellAttribute(panel, table, cell, ATTR_CELL_TYPE, &type), 0);
    EXPECT_EQ(type, VAL_CELL_NUMERIC);

    ASSERT_EQ(SetTableCellAttribute(panel, table, cell, ATTR_CELL_TYPE, VAL_CELL_STRING), 0);
    EXPECT_EQ(SetTableCellVal(panel, table, cell, std::string("нет отсчёта")), 0);
    double d = 0.0;
    EXPECT_EQ(GetTableCellVal(panel, table, cell, &d), UIE_BAD_TYPE);
    EXPECT_EQ(SetTableCellVal(panel, table, cell, 1.0), UIE_BAD_TYPE);
    EXPECT_EQ(t->table.rows[0][1].text, "нет отсчёта");
    EXPECT_EQ(SetTableCellVal(panel, table, MakePoint(1, 1), std::string("x")), UIE_BAD_TYPE)
        << "the other cells keep numbers";
    EXPECT_EQ(SetTableCellAttribute(panel, table, cell, ATTR_CELL_TYPE, 7), UIE_OUT_OF_RANGE);

    ASSERT_EQ(SetTableCellAttribute(panel, table, cell, ATTR_CELL_TYPE, VAL_CELL_NUMERIC), 0);
    EXPECT_EQ(GetTableCellVal(panel, table, cell, &d), 0);
    EXPECT_EQ(d, 0.0) << "a cell that changes type starts empty";
}

TEST_F(Runtime, ListsKeepTheirCurrentItemAcrossInsertions)
{
    int idx, v, n;
    ASSERT_EQ(GetCtrlIndex(panel, ring, &idx), 0);
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(GetCtrlVal(panel, ring, &v), UIE_OUT_OF_RANGE);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(InsertListItem(panel, ring, -1, "item" + std::to_string(i), i * 10), 0);
    ASSERT_EQ(SetCtrlVal(panel, ring, 20), 0);
    ASSERT_EQ(InsertListItem(panel, ring, 0, "first", 99), 0);
    ASSERT_EQ(GetCtrlVal(panel, ring, &v), 0);
    EXPECT_EQ(v, 20);
    EXPECT_EQ(InsertListItem(panel, ring, 9, "far", 1), UIE_OUT_OF_RANGE);
    EXPECT_EQ(SetCtrlVal(panel, ring, 55), UIE_OUT_OF_RANGE);
    EXPECT_EQ(SetCtrlIndex(panel, ring, 4), UIE_OUT_OF_RANGE);
    std::string label;
    ASSERT_EQ(GetLabelFromIndex(panel, ring, 3, &label), 0);
    EXPECT_EQ(label, "item2");
    EXPECT_EQ(GetValueFromIndex(panel, ring, -1, &v), UIE_OUT_OF_RANGE);
    ASSERT_EQ(ClearListCtrl(panel, ring), 0);
    ASSERT_EQ(GetNumListItems(panel, ring, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(Runtime, TextBoxLinesFollowTheText)
{
    int n, total;
    ASSERT_EQ(ResetTextBox(panel, text, "a\n\nb\n"), 0);
    ASSERT_EQ(GetNumTextBoxLines(panel, text, &n), 0);
    EXPECT_EQ(n, 4);
    ASSERT_EQ(InsertTextBoxLine(panel, text, -1, "last"), 0);
    ASSERT_EQ(GetCtrlAttribute(panel, text, ATTR_TOTAL_LINES, &total), 0);
    EXPECT_EQ(total, 5);
    EXPECT_EQ(InsertTextBoxLine(panel, text, 7, "x"), UIE_OUT_OF_RANGE);
    EXPECT_EQ(SetCtrlAttribute(panel, text, ATTR_FIRST_VISIBLE_LINE, 4), 0);
    EXPECT_EQ(SetCtrlAttribute(panel, text, ATTR_FIRST_VISIBLE_LINE, 5), UIE_OUT_OF_RANGE);
    ASSERT_EQ(SetCtrlAttribute(panel, text, ATTR_VISIBLE_LINES, 3), 0);
    int height;
    ASSERT_EQ(GetCtrlAttribute(panel, text, ATTR_CTRL_HEIGHT, &height), 0);
    EXPECT_EQ(height, 3 * kTextBoxLineHeight + kTextBoxPadding);
    std::string all;
    ASSERT_EQ(GetCtrlVal(panel, text, &all), 0);
    EXPECT_EQ(all, "a\n\nb\n\nlast");
}

// ---- operator input ----------------------------------------------------------------------

TEST_F(Runtime, OperatorInputRunsCallbacksOnlyInProcessSystemEvents)
{
    auto &m = Model::instance();
    ASSERT_EQ(m.operatorSetValue(panel, numeric, 3.0), 0);
    ASSERT_EQ(m.operatorPress(panel, button), 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(WaitForEvent(0.0), 1);
    ProcessSystemEvents();
    std::vector<Seen> want = {{numeric, EVENT_VAL_CHANGED}, {numeric, EVENT_COMMIT}, {button, EVENT_COMMIT}};
    EXPECT_EQ(seen, want);
    EXPECT_FALSE(m.hasPendingInput());
}

// A test hands its callbacks state of its own: each registration's pointer
// reaches its callback, and a rebinding by name takes the new one's.
TEST_F(Runtime, CallbacksAreHandedTheDataTheyWereRegisteredWith)
{
    struct Counter {
        int commits = 0;
    } first, second;
    auto count = [](int, int, int event, void *data, int, int) {
        if (event == EVENT_COMMIT)
            ++static_cast<Counter *>(data)->commits;
        return 0;
    };
    registerCallback("countFirst", count, &first);
    registerCallback("countSecond", count, &second);
    auto &m = Model::instance();
    for (const char *name : {"countFirst", "countSecond", "countSecond"}) {
        ASSERT_EQ(SetCtrlAttribute(panel, button, ATTR_CALLBACK_NAME, name), 0);
        ASSERT_EQ(m.operatorPress(panel, button), 0);
        ProcessSystemEvents();
    }
    EXPECT_EQ(first.commits, 1);
    EXPECT_EQ(second.commits, 2);
}

TEST_F(Runtime, AFocusChangeTellsBothControls)
{
    auto &m = Model::instance();
    Control *t = m.controlMut(panel, table);
    t->table.columns.assign(2, TableColumn{});
    InsertTableRows(panel, table, -1, 2);
    ASSERT_EQ(m.operatorFocus(panel, numeric), 0);
    ASSERT_EQ(m.operatorFocus(panel, table), 0);
    ASSERT_EQ(m.operatorActivateCell(panel, table, MakePoint(2, 2)), 0);
    ASSERT_EQ(m.operatorFocus(panel, 0), 0);
    ProcessSystemEvents();
    std::vector<Seen> want = {
        {numeric, EVENT_GOT_FOCUS}, {numeric, EVENT_LOST_FOCUS}, {table, EVENT_GOT_FOCUS}, {table, EVENT_LOST_FOCUS}};
    EXPECT_EQ(seen, want);
    Point cell;
    ASSERT_EQ(GetActiveTableCell(panel, table, &cell), 0);
    EXPECT_EQ(cell.x, 2);
    EXPECT_EQ(cell.y, 2);
}

TEST_F(Runtime, DimmedHiddenCoveredAndIndicatorControlsRefuseTheOperator)
{
    auto &m = Model::instance();
    SetCtrlAttribute(panel, button, ATTR_DIMMED, 1);
    EXPECT_EQ(m.operatorPress(panel, button), UIE_BAD_CONTROL);
    EXPECT_NE(lastErrorText().find("dimmed"), std::string::npos);
    SetCtrlAttribute(panel, button, ATTR_DIMMED, 0);
    SetCtrlAttribute(panel, button, ATTR_CTRL_VISIBLE, 0);
    EXPECT_EQ(m.operatorPress(panel, button), UIE_BAD_CONTROL);
    EXPECT_NE(lastErrorText().find("hidden"), std::string::npos);
    SetCtrlAttribute(panel, button, ATTR_CTRL_VISIBLE, 1);

    int cover = NewCtrl(panel, CTRL_DECORATION, "COVER", "", 0, 0, 50, 100);
    m.controlMut(panel, cover)->opaque = true;
    EXPECT_EQ(m.operatorPress(panel, button), UIE_BAD_CONTROL);
    EXPECT_NE(lastErrorText().find("decoration"), std::string::npos);
    SetCtrlAttribute(panel, cover, ATTR_ZPLANE_POSITION, 100);
    EXPECT_EQ(m.operatorPress(panel, button), 0);
    ProcessSystemEvents();
    EXPECT_EQ(seen, (std::vector<Seen>{{button, EVENT_COMMIT}}));

    m.controlMut(panel, numeric)->indicator = true;
    EXPECT_EQ(m.operatorSetValue(panel, numeric, 1.0), UIE_BAD_CONTROL);
    EXPECT_EQ(m.operatorSetValue(panel, button, 1.0), UIE_BAD_TYPE);
    // Input is checked again when it is dispatched: a press queued before
    // its panel went away is refused then.
    EXPECT_EQ(m.operatorPress(panel, button), 0);
    HidePanel(panel);
    EXPECT_EQ(m.operatorPress(panel, button), UIE_BAD_PANEL);
    ProcessSystemEvents();
    EXPECT_EQ(seen, (std::vector<Seen>{{button, EVENT_COMMIT}}));
}

TEST_F(Runtime, AModalPopupBlocksEveryOtherPanelUntilRemoved)
{
    auto &m = Model::instance();
    int popup = NewPanel(0, "POP", "pop", 0, 0, 100, 100);
    int ok = NewCtrl(popup, CTRL_COMMAND_BUTTON, "OK", "OK", 10, 10, 20, 50);
    ASSERT_EQ(InstallPopup(popup), 0);
    EXPECT_EQ(m.operatorPress(panel, button), UIE_BAD_PANEL);
    EXPECT_NE(lastErrorText().find("POP"), std::string::npos);
    EXPECT_EQ(m.operatorPress(popup, ok), 0);
    ASSERT_EQ(RemovePopup(0), 0);
    int visible;
    GetPanelAttribute(popup, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(m.operatorPress(panel, button), 0);
}

TEST_F(Runtime, MenusAndClosingTheWindowQueueTheirCallbacks)
{
    auto &m = Model::instance();
    EXPECT_EQ(m.operatorClose(panel), UIE_BAD_CONTROL) << "no close control yet";
    ASSERT_EQ(SetPanelAttribute(panel, ATTR_CLOSE_CTRL, button), 0);
    ASSERT_EQ(m.operatorClose(panel), 0);
    ProcessSystemEvents();
    EXPECT_EQ(seen, (std::vector<Seen>{{button, EVENT_COMMIT}}));
}

// A tab choice shows the sheet at once and is queued like other input: the
// program's active sheet changes in its turn, so a loop that dispatches one
// event at a time sees the change between the callbacks of the input before
// and after it.
TEST_F(Runtime, ATabChoiceTakesEffectInItsTurnAmongTheOtherInput)
{
    auto &m = Model::instance();
    int host = NewPanel(0, "HOST", "", 0, 0, 200, 200);
    int tab = ConvertCanvasToTab(host, NewCtrl(host, CTRL_CANVAS, "CANVAS", "", 0, 0, 150, 150));
    int first = NewPanel(0, "ONE", "one", 0, 0, 100, 100);
    int second = NewPanel(0, "TWO", "two", 0, 0, 100, 100);
    int onSecond = NewCtrl(second, CTRL_COMMAND_BUTTON, "GO", "Go", 10, 10, 24, 80);
    SetCtrlAttribute(second, onSecond, ATTR_CALLBACK_NAME, "recordEvent");
    m.controlMut(host, tab)->tab.sheets = {first, second};
    for (int sheet : {first, second}) {
        m.panelMut(sheet)->hostPanel = host;
        m.panelMut(sheet)->hostTab = tab;
        DisplayPanel(sheet);
    }
    DisplayPanel(host);
    auto active = [&] {
        int sheet = 0;
        GetActiveTabSheet(host, tab, &sheet);
        return sheet;
    };
    EXPECT_EQ(m.operatorPress(second, onSecond), UIE_BAD_PANEL) << "not the sheet on screen";

    ASSERT_EQ(m.operatorPress(panel, button), 0);
    ASSERT_EQ(m.operatorChooseTab(host, tab, 1), 0);
    ASSERT_EQ(m.operatorPress(second, onSecond), 0) << lastErrorText() << ": the chosen sheet takes input at once";
    EXPECT_EQ(active(), first) << "the program sees the choice only when it is dispatched";
    EXPECT_EQ(WaitForEvent(-1.0), 1);

    EXPECT_EQ(ProcessNextEvent(), 1);
    EXPECT_EQ(seen, (std::vector<Seen>{{button, EVENT_COMMIT}}));
    EXPECT_EQ(active(), first);
    EXPECT_EQ(ProcessNextEvent(), 1);
    EXPECT_EQ(seen.size(), 1u) << "the choice has no callback";
    EXPECT_EQ(active(), second);
    EXPECT_EQ(ProcessNextEvent(), 1);
    EXPECT_EQ(ProcessNextEvent(), 0) << "nothing left";
    EXPECT_EQ(seen, (std::vector<Seen>{{button, EVENT_COMMIT}, {onSecond, EVENT_COMMIT}}));

    // A choice alone is input: the wait ends for it.
    ASSERT_EQ(m.operatorChooseTab(host, tab, 0), 0);
    EXPECT_EQ(WaitForEvent(-1.0), 1);
    ProcessSystemEvents();
    EXPECT_EQ(active(), first);

    // Refused choices queue nothing.
    EXPECT_EQ(m.operatorChooseTab(host, tab, 2), UIE_OUT_OF_RANGE);
    EXPECT_EQ(m.operatorChooseTab(host, numeric, 0), UIE_BAD_CONTROL);
    EXPECT_FALSE(m.hasPendingInput());
}

TEST_F(Runtime, OnlyACanvasBecomesATabControl)
{
    int host = NewPanel(0, "HOST", "", 0, 0, 200, 200);
    int canvas = NewCtrl(host, CTRL_CANVAS, "CANVAS", "", 0, 0, 150, 150);
    int sheet;
    EXPECT_EQ(LoadTabSheet(host, canvas, "x.uir", 1, &sheet), UIE_BAD_TYPE) << "still a canvas";
    int tab = ConvertCanvasToTab(host, canvas);
    EXPECT_EQ(tab, canvas);
    EXPECT_EQ(GetActiveTabSheet(host, tab, &sheet), UIE_OUT_OF_RANGE);
    EXPECT_EQ(ConvertCanvasToTab(host, 99), UIE_BAD_CONTROL);
    EXPECT_EQ(ConvertCanvasToTab(host, tab), UIE_BAD_TYPE) << "already a tab control";
    EXPECT_EQ(SetActiveTabSheet(host, tab, panel), UIE_BAD_PANEL) << "not one of its sheets";
}

TEST_F(Runtime, WithoutAnOperatorNothingHangsAndNothingIsAnswered)
{
    EXPECT_THROW(MessagePopup("t", "m"), NoOperator);
    EXPECT_THROW(ConfirmPopup("t", "m"), NoOperator);
    EXPECT_THROW(WaitForEvent(-1.0), NoOperator);
    EXPECT_EQ(SavePanelPicture(panel, "/tmp/x.png"), UIE_FILE);
    EXPECT_NE(lastErrorText().find("renderer"), std::string::npos);
    QuitUserInterface(0);
    EXPECT_EQ(WaitForEvent(-1.0), 0) << "after the quit every wait returns at once";
}

TEST_F(Runtime, ObserversSeeEveryChange)
{
    struct Log : ModelObserver {
        std::vector<std::string> lines;
        void controlChanged(int, int c, Change) override { lines.push_back("control " + std::to_string(c)); }
        void panelShown(int p) override { lines.push_back("shown " + std::to_string(p)); }
        void popupsChanged() override { lines.push_back("popups"); }
    } log;
    Model::instance().addObserver(&log);
    SetCtrlVal(panel, numeric, 1.0);
    InstallPopup(panel);
    Model::instance().removeObserver(&log);
    SetCtrlVal(panel, numeric, 2.0);
    std::vector<std::string> want = {"control " + std::to_string(numeric), "popups", "shown " + std::to_string(panel)};
    EXPECT_EQ(log.lines, want);
}

} // namespace

TEST_F(Runtime, GraphsKeepTheirPlotsUntilDeletedAndRefuseOtherControls)
{
    int graph = NewCtrl(panel, CTRL_GRAPH, "GRAPH", "", 0, 200, 100, 100);
    ASSERT_GT(graph, 0);
    const double x[] = {1.0, 2.0}, y[] = {0.1, -0.2};
    int first = PlotXY(panel, graph, x, y, 2, 0xFF0000, PLOT_LINE_AND_DOTS, "канал 1", true);
    int second = PlotXY(panel, graph, x, y, 1, 0x0000FF, PLOT_CROSSES);
    EXPECT_GT(second, first);
    const Graph &g = Model::instance().control(panel, graph)->graph;
    ASSERT_EQ(g.plots.size(), 2u);
    EXPECT_EQ(g.plots[0].y, (std::vector<double>{0.1, -0.2}));
    EXPECT_TRUE(g.plots[0].emphasised);
    EXPECT_EQ(g.plots[1].x.size(), 1u);

    EXPECT_EQ(DeleteGraphPlot(panel, graph, first), 0);
    EXPECT_EQ(DeleteGraphPlot(panel, graph, first), UIE_OUT_OF_RANGE);
    int count = -1;
    GetNumGraphPlots(panel, graph, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(DeleteGraphPlot(panel, graph, -1), 0);
    GetNumGraphPlots(panel, graph, &count);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(PlotXY(panel, table, x, y, 2, 0, PLOT_CROSSES), UIE_BAD_TYPE);
    EXPECT_EQ(PlotXY(panel, graph, nullptr, y, 2, 0, PLOT_CROSSES), UIE_OUT_OF_RANGE);
}

// Error bars belong to one plot, one half-width a point; a count that does
// not match the plot's points, a negative or endless half-width, or another
// plot's handle is refused and leaves the bars as they were.
TEST_F(Runtime, ErrorBarsAreSetOnePerPointOfAPlot)
{
    int graph = NewCtrl(panel, CTRL_GRAPH, "GRAPH", "", 0, 200, 100, 100);
    const double x[] = {1.0, 2.0, 3.0}, y[] = {0.1, -0.2, 0.0};
    int plot = PlotXY(panel, graph, x, y, 3, 0x0000FF, PLOT_LINE_AND_DOTS);
    const double nan = std::nan("");
    const double bars[] = {0.05, nan, 0.0};
    EXPECT_EQ(SetPlotErrorBars(panel, graph, plot, bars, 3), 0);
    const GraphPlot &shown = Model::instance().control(panel, graph)->graph.plots.at(0);
    ASSERT_EQ(shown.errorBars.size(), 3u);
    EXPECT_TRUE(shown.hasErrorBar(0));
    EXPECT_FALSE(shown.hasErrorBar(1));
    EXPECT_FALSE(shown.hasErrorBar(2));

    const double negative[] = {0.05, -0.01, 0.0};
    const double endless[] = {0.05, std::numeric_limits<double>::infinity(), 0.0};
    EXPECT_EQ(SetPlotErrorBars(panel, graph, plot, bars, 2), UIE_OUT_OF_RANGE);
    EXPECT_EQ(SetPlotErrorBars(panel, graph, plot, nullptr, 3), UIE_OUT_OF_RANGE);
    EXPECT_EQ(SetPlotErrorBars(panel, graph, plot, negative, 3), UIE_OUT_OF_RANGE);
    EXPECT_EQ(SetPlotErrorBars(panel, graph, plot, endless, 3), UIE_OUT_OF_RANGE);
    EXPECT_EQ(SetPlotErrorBars(panel, graph, plot + 1, bars, 3), UIE_OUT_OF_RANGE);
    EXPECT_EQ(SetPlotErrorBars(panel, table, plot, bars, 3), UIE_BAD_TYPE);
    EXPECT_EQ(Model::instance().control(panel, graph)->graph.plots.at(0).errorBars.at(0), 0.05);

    EXPECT_EQ(SetPlotErrorBars(panel, graph, plot, nullptr, 0), 0);
    EXPECT_TRUE(Model::instance().control(panel, graph)->graph.plots.at(0).errorBars.empty());
}
