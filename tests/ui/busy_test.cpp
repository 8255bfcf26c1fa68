// One operation at a time: what a busy scope lets through, what it refuses
// and tells, input checked again at its dispatch, the exit that waits for the
// operation's end, and nested progress.
#include "platform/ui/frontend.h"
#include "platform/ui/model.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui;

std::vector<std::string> ran;

int pressed(int, int control, int event, void *, int, int)
{
    if (event == EVENT_COMMIT)
        ran.push_back("control " + std::to_string(control));
    return 0;
}

void chosen(int, int item, void *, int) { ran.push_back("menu " + std::to_string(item)); }

// A main panel with a status line, a start and a stop button, a numeric, an
// exit button, two tab sheets and a menu bar with an item and an exit; and a
// dialog panel of its own.
class Busy : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model &m = Model::instance();
        m.clear();
        setFrontend(nullptr);
        ran.clear();
        registerCallback("pressed", pressed);
        main = NewPanel(0, "MP", "main", 0, 0, 400, 400);
        status = NewCtrl(main, CTRL_STRING, "MSG", "", 370, 4, 22, 380);
        m.controlMut(main, status)->indicator = true;
        start = button(main, "START", "__Старт", 4);
        stop = button(main, "STOP", "Стоп", 34);
        exitButton = button(main, "EXIT", "Выход", 64);
        level = NewCtrl(main, CTRL_NUMERIC, "LEVEL", "уровень", 94, 4, 20, 80);
        SetCtrlAttribute(main, level, ATTR_CALLBACK_NAME, "pressed");
        SetPanelAttribute(main, ATTR_CLOSE_CTRL, exitButton);
        tab = ConvertCanvasToTab(main, NewCtrl(main, CTRL_CANVAS, "CANVAS", "", 124, 4, 200, 300));
        first = NewPanel(0, "ONE", "Первый", 0, 0, 100, 100);
        second = NewPanel(0, "TWO", "Второй", 0, 0, 100, 100);
        m.controlMut(main, tab)->tab.sheets = {first, second};
        for (int sheet : {first, second}) {
            m.panelMut(sheet)->hostPanel = main;
            m.panelMut(sheet)->hostTab = tab;
            DisplayPanel(sheet);
        }
        auto bar = std::make_unique<MenuBar>();
        bar->constant = "MNU";
        bar->panel = main;
        Menu tools;
        tools.id = 2;
        tools.constant = "MNU_TOOLS";
        tools.text = "Инструмент";
        tools.items.push_back({3, "MNU_TOOLS_OTHER", "Другое дело", "", chosen, false});
        Menu leave;
        leave.id = 4;
        leave.constant = "MNU_EXIT";
        leave.text = "Выход";
        leave.callback = chosen;
        bar->menus = {tools, leave};
        menuBar = m.addMenuBar(std::move(bar));
        m.panelMut(main)->menuBar = menuBar;
        DisplayPanel(main);

        dialog = NewPanel(0, "DLG", "dialog", 0, 0, 100, 200);
        dialogOk = button(dialog, "OK", "Выбрать", 4);
        DisplayPanel(dialog);

        SetStatusLine(main, status);
        SetExitControl(main, exitButton);
        SetExitMenuItem(menuBar, 4);
    }
    void TearDown() override { Model::instance().clear(); }

    static int button(int panel, const char *constant, const char *label, int top)
    {
        const int id = NewCtrl(panel, CTRL_COMMAND_BUTTON, constant, label, top, 4, 24, 80);
        SetCtrlAttribute(panel, id, ATTR_CALLBACK_NAME, "pressed");
        return id;
    }
    std::string statusLine() const
    {
        std::string text;
        GetCtrlVal(main, status, &text);
        return text;
    }
    std::string on(int control) const { return "control " + std::to_string(control); }

    Model &m = Model::instance();
    int main = 0, status = 0, start = 0, stop = 0, exitButton = 0, level = 0, tab = 0, first = 0, second = 0;
    int menuBar = 0, dialog = 0, dialogOk = 0;
};

TEST_F(Busy, OnlyWhatTheOperationAllowsReachesTheProgramAndTheRestIsTold)
{
    BusyScope busy("автоматическая поверка");
    busy.allow(main, stop);
    busy.allow(dialog);
    EXPECT_TRUE(ui::Busy());
    EXPECT_EQ(BusyOperation(), "автоматическая поверка");

    EXPECT_EQ(m.operatorPress(main, start), UIE_BAD_CONTROL);
    EXPECT_NE(lastErrorText().find("MP START («Старт»)"), std::string::npos) << lastErrorText();
    EXPECT_NE(lastErrorText().find("«автоматическая поверка»"), std::string::npos) << lastErrorText();
    EXPECT_EQ(statusLine(), "«Старт»: недоступно, пока идёт автоматическая поверка.");
    EXPECT_EQ(m.operatorSetValue(main, level, 3.0), UIE_BAD_CONTROL);
    EXPECT_EQ(m.operatorChooseTab(main, tab, 1), UIE_BAD_CONTROL);
    EXPECT_EQ(statusLine(), "«Второй»: недоступно, пока идёт автоматическая поверка.");
    EXPECT_EQ(m.operatorChooseMenu(menuBar, 3), UIE_BAD_CONTROL);
    EXPECT_EQ(statusLine(), "«Другое дело»: недоступно, пока идёт автоматическая поверка.");
    EXPECT_FALSE(m.hasPendingInput()) << "nothing refused is queued";
    double value = -1;
    GetCtrlVal(main, level, &value);
    EXPECT_EQ(value, 0.0) << "a refused value leaves the control as it was";

    // Shown dimmed: the window asks the model.
    EXPECT_TRUE(m.refusedWhileBusy(main, start));
    EXPECT_TRUE(m.refusedWhileBusy(main, tab));
    EXPECT_TRUE(m.menuItemRefusedWhileBusy(menuBar, 3));
    EXPECT_FALSE(m.refusedWhileBusy(main, stop));
    EXPECT_FALSE(m.refusedWhileBusy(main, exitButton));
    EXPECT_FALSE(m.menuItemRefusedWhileBusy(menuBar, 4));

    EXPECT_EQ(m.operatorPress(main, stop), 0);
    EXPECT_EQ(m.operatorPress(dialog, dialogOk), 0);
    ProcessSystemEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{on(stop), on(dialogOk)}));

    {
        // A nested operation says what is allowed while it runs.
        BusyScope inner("выбор инструмента");
        inner.allow(dialog);
        EXPECT_EQ(m.operatorPress(main, stop), UIE_BAD_CONTROL);
        EXPECT_EQ(statusLine(), "«Стоп»: недоступно, пока идёт выбор инструмента.");
        EXPECT_EQ(m.operatorPress(dialog, dialogOk), 0);
    }
    EXPECT_EQ(m.operatorPress(main, stop), 0);
}

TEST_F(Busy, InputQueuedBeforeTheOperationIsCheckedAgainWhenDispatched)
{
    ASSERT_EQ(m.operatorPress(main, start), 0);
    ASSERT_EQ(m.operatorSetValue(main, level, 7.0), 0);
    ASSERT_EQ(m.operatorChooseTab(main, tab, 1), 0);
    ASSERT_EQ(m.operatorChooseMenu(menuBar, 3), 0);
    ASSERT_EQ(m.operatorPress(main, stop), 0);
    {
        BusyScope busy("автоматическая калибровка");
        busy.allow(main, stop);
        ProcessSystemEvents(); // the operation's event pass
    }
    EXPECT_EQ(ran, (std::vector<std::string>{on(stop)}));
    double value = -1;
    GetCtrlVal(main, level, &value);
    EXPECT_EQ(value, 0.0) << "the refused change is undone";
    int sheet = 0;
    GetActiveTabSheet(main, tab, &sheet);
    EXPECT_EQ(sheet, first);
    EXPECT_EQ(m.control(main, tab)->tab.shown, 0) << "the sheet the program works on is back on screen";
    EXPECT_EQ(statusLine(), "«Другое дело»: недоступно, пока идёт автоматическая калибровка.");

    // A dialog installed by one input refuses the input queued after it.
    ran.clear();
    registerCallback("installs", [](int, int, int event, void *, int, int) {
        if (event == EVENT_COMMIT)
            InstallPopup(Model::instance().findPanel("DLG"));
        return 0;
    });
    SetCtrlAttribute(main, start, ATTR_CALLBACK_NAME, "installs");
    ASSERT_EQ(m.operatorPress(main, start), 0);
    ASSERT_EQ(m.operatorPress(main, stop), 0);
    ProcessSystemEvents();
    EXPECT_TRUE(ran.empty()) << "the press behind the modal panel ran";
}

TEST_F(Busy, AnExitStopsTheOperationAndRunsAfterItsEnd)
{
    {
        BusyScope busy("автоматическая калибровка");
        busy.allow(main, stop);
        EXPECT_FALSE(StopRequested());
        ASSERT_EQ(m.operatorClose(main), 0) << lastErrorText();
        EXPECT_TRUE(StopRequested()) << "the stop comes at once";
        ASSERT_EQ(m.operatorPress(main, stop), 0);
        {
            BusyScope inner("выбор инструмента");
            ProcessSystemEvents();
            EXPECT_TRUE(ran.empty()) << "the exit waits for the outermost operation";
            ASSERT_EQ(m.operatorChooseMenu(menuBar, 4), 0);
        }
        EXPECT_TRUE(StopRequested());
        // A second press of the stop button that the operation never took.
        ASSERT_EQ(m.operatorPress(main, stop), 0);
    }
    EXPECT_FALSE(StopRequested());
    // The stop given for the operation went with it; the exits come first.
    ASSERT_EQ(m.operatorPress(main, start), 0);
    ProcessSystemEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{on(exitButton), "menu 4", on(start)}));
}

TEST_F(Busy, ProgressNestsAndTheOuterComesBack)
{
    EXPECT_EQ(StartProgress(main, "Поверка напряжения", "шагов", 192), 0);
    SetProgress(20);
    {
        ProgressScope inner(main, "Запись коэффициентов во флэш", "слов", 984);
        inner.set(100);
        EXPECT_EQ(m.progress().what, "Запись коэффициентов во флэш");
        // Nothing to count: no progress of its own, and the one around it stays.
        ProgressScope empty(main, "Пусто", "шагов", 0);
    }
    EXPECT_EQ(m.progress().what, "Поверка напряжения");
    EXPECT_EQ(m.progress().done, 20);
    EndProgress();
    EXPECT_FALSE(m.progress().active());
    EXPECT_EQ(EndProgress(), 0) << "also when none is under way";
}

TEST_F(Busy, AfterTheScriptStopsNobodyIsAskedAnything)
{
    ScriptedOperator op("press MP START\n", "test script");
    setFrontend(&op);
    EXPECT_EQ(WaitForEvent(-1.0), 1);
    ProcessSystemEvents();
    EXPECT_THROW(WaitForEvent(-1.0), ScriptStopped) << "the script has ended";
    // The program's shut-down asks; nobody answers, and nothing hangs.
    EXPECT_EQ(ConfirmPopup("t", "Завершить?"), 0);
    EXPECT_EQ(MessagePopup("t", "Выходы не отключены"), 0);
    EXPECT_EQ(WaitForEvent(-1.0), 0);
    setFrontend(nullptr);
}

} // namespace
