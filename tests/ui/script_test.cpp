// The scripted operator drives a small program through its main loop.
#include "platform/ui/model.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace ui;

const char *programPanels = R"(menubars:
  - constant: BAR
    resource: 1
    menus:
      - id: 2
        constant: FILE
        text: "Файл"
        items:
          - {id: 3, constant: HELLO, text: "Привет", callback: menuHello}
      - {id: 4, constant: QUIT, text: "Выход", callback: menuQuit}
panels:
  - resource: 1
    constant: MP
    title: "Программа"
    at: [0, 0, 300, 400]
    close: EXIT
    menubar: BAR
    controls:
      - {id: 2, constant: MSG, kind: string, indicator: true, at: [270, 4, 22, 300]}
      - {id: 3, constant: START, kind: command_button, label: "Старт", at: [4, 4, 24, 80], callback: onStart}
      - {id: 4, constant: EXIT, kind: command_button, label: "Выход", at: [4, 100, 24, 80], callback: onExit}
      - {id: 5, constant: LEVEL, kind: numeric, type: int32, range: [0, 10], value: 0, label: "уровень", at: [40, 4, 22, 80], callback: onLevel}
      - {id: 6, constant: GRID, kind: table, columns: [["a", 50], ["b", 50]], rows: 2, at: [70, 4, 80, 200], callback: onGrid}
      - {id: 7, constant: LONG, kind: command_button, label: "Долго", at: [4, 200, 24, 80], callback: onLong}
      - {id: 8, constant: FILE, kind: command_button, label: "Файл", at: [4, 290, 24, 80], callback: onFile}
      - {id: 9, constant: LOCKED, kind: command_button, label: "Нельзя", dimmed: true, at: [40, 200, 24, 80], callback: onStart}
      - {id: 10, constant: CANVAS, kind: canvas, at: [160, 4, 100, 380]}
      - {id: 11, constant: STOP, kind: command_button, label: "Стоп", at: [40, 290, 24, 80], callback: onStop}
      - {id: 12, constant: LOG, kind: text_box, at: [160, 4, 100, 380]}
  - resource: 2
    constant: ONE
    title: "Первый"
    at: [0, 0, 60, 300]
    controls:
      - {id: 2, constant: NOTE, kind: text_msg, text: "1", at: [4, 4, 16, 40]}
  - resource: 3
    constant: TWO
    title: "Второй"
    at: [0, 0, 60, 300]
    controls:
      - {id: 2, constant: NOTE, kind: text_msg, text: "2", at: [4, 4, 16, 40]}
  - resource: 4
    constant: WAIT
    title: ""
    at: [0, 0, 60, 300]
    controls:
      - {id: 2, constant: TEXT, kind: text_box, at: [0, 0, 60, 300]}
)";

// ---- the small program ---------------------------------------------------------------------
int quitFlag = 0;
int mainPanel = 0;
int tabId = 0;
int waitPanel = 0;
std::vector<std::string> events;
// The long operation asks whether to go on at every step that is a multiple of it; 0: never.
int askEvery = 0;
bool stopRequested = false;

int onStart(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    events.push_back("start");
    if (ConfirmPopup("Старт", "Начать работу?")) {
        events.push_back("confirmed");
        SetCtrlVal(panel, 2, "Работа начата");
    }
    return 0;
}
int onExit(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        events.push_back("exit");
        quitFlag = 1;
    }
    return 0;
}
int onLevel(int panel, int control, int event, void *, int, int)
{
    int level = -1;
    GetCtrlVal(panel, control, &level);
    events.push_back(std::string(event == EVENT_COMMIT ? "commit" : "changed") + " level " + std::to_string(level));
    return 0;
}
int onGrid(int panel, int control, int event, void *, int, int)
{
    Point cell{};
    GetActiveTableCell(panel, control, &cell);
    events.push_back(std::string(event == EVENT_GOT_FOCUS        ? "into"
                                     : event == EVENT_LOST_FOCUS ? "out of"
                                                                 : "?") +
                     " grid at " + std::to_string(cell.x) + "," + std::to_string(cell.y));
    return 0;
}
// A long operation that shows its progress and lets events run at every
// step; the script acts in it only where a `when` line says so.
int onLong(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    stopRequested = false;
    ResetTextBox(waitPanel, 2, "Подождите, идёт работа");
    DisplayPanel(waitPanel);
    for (int step = 1; step <= 50; ++step) {
        SetCtrlVal(panel, 2, "шаг " + std::to_string(step));
        InsertTextBoxLine(panel, 12, -1, "строка " + std::to_string(step));
        if (askEvery && step % askEvery == 0 && !YesNoPopup("Вопрос", "Продолжить?"))
            stopRequested = true;
        ProcessSystemEvents();
        if (stopRequested) {
            events.push_back("long stopped at " + std::to_string(step));
            HidePanel(waitPanel);
            return 0;
        }
    }
    HidePanel(waitPanel);
    events.push_back("long done");
    return 0;
}
int onStop(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        events.push_back("stop pressed");
        stopRequested = true;
    }
    return 0;
}
int onFile(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    FileSelectOptions o;
    o.title = "Файл протокола";
    o.defaultFileSpec = "*.log";
    std::string path;
    int r = FileSelectPopup(o, &path);
    events.push_back("file " + std::to_string(r) + " " + path);
    return 0;
}
void menuHello(int, int, void *, int)
{
    events.push_back("hello");
    MessagePopup("Привет", "Здравствуйте!");
}
void menuQuit(int, int, void *, int)
{
    if (YesNoPopup("Выход", "Завершить?"))
        quitFlag = 1;
}

int runProgram(const std::string &file)
{
    mainPanel = LoadPanel(0, file, 1);
    waitPanel = LoadPanel(0, file, 4);
    if (mainPanel < 0 || waitPanel < 0)
        return -1;
    tabId = ConvertCanvasToTab(mainPanel, 10);
    LoadTabSheet(mainPanel, tabId, file, 2, nullptr);
    LoadTabSheet(mainPanel, tabId, file, 3, nullptr);
    DisplayPanel(mainPanel);
    while (!quitFlag) {
        ProcessSystemEvents();
        if (quitFlag)
            break;
        WaitForEvent();
    }
    QuitUserInterface(0);
    return 0;
}

class Script : public ::testing::Test {
protected:
    std::string file =
        (std::filesystem::temp_directory_path() / ("script_test_" + std::to_string(::getpid()) + ".uir")).string();

    void SetUp() override
    {
        Model::instance().clear();
        quitFlag = 0;
        askEvery = 0;
        events.clear();
        registerCallback("onStart", onStart);
        registerCallback("onStop", onStop);
        registerCallback("onExit", onExit);
        registerCallback("onLevel", onLevel);
        registerCallback("onGrid", onGrid);
        registerCallback("onLong", onLong);
        registerCallback("onFile", onFile);
        registerMenuCallback("menuHello", menuHello);
        registerMenuCallback("menuQuit", menuQuit);
        std::ofstream(file, std::ios::binary) << programPanels;
    }
    void TearDown() override
    {
        setFrontend(nullptr);
        Model::instance().clear();
        std::filesystem::remove(file);
    }

    // Runs the program under a script; returns the stop message, "" when it ran to its end.
    std::string run(ScriptedOperator &op)
    {
        op.watchStatus("MP", "MSG");
        op.watchNotice("WAIT");
        op.watchProtocol("MP", "LOG");
        setFrontend(&op);
        try {
            EXPECT_EQ(runProgram(file), 0) << lastErrorText();
        } catch (const ScriptStopped &e) {
            return e.what();
        }
        return "";
    }

    static bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
};

TEST_F(Script, PressesAndAnswersDriveTheCallbacksInOrder)
{
    ScriptedOperator op(R"(# a whole session
press MP START
answer yes
set MP LEVEL 12          # coerced into 0..10
expect MP LEVEL 10
answer no                # answered before the question comes
press MP START
expect MP MSG "Работа начата"
menu BAR_FILE_HELLO
expect-popup "Здравствуйте!"
menu BAR_QUIT
answer yes
)",
                        "session");
    EXPECT_EQ(run(op), "");
    std::vector<std::string> want = {"start", "confirmed", "changed level 10", "commit level 10", "start", "hello"};
    EXPECT_EQ(events, want);
    EXPECT_TRUE(op.finished());
    std::string t = op.transcriptText();
    EXPECT_TRUE(has(t, "confirmation pop-up \"Старт\": \"Начать работу?\" -> yes")) << t;
    EXPECT_TRUE(has(t, "status: \"Работа начата\"")) << t;
    EXPECT_TRUE(has(t, "message pop-up \"Привет\": \"Здравствуйте!\" -> ok")) << t;
    EXPECT_TRUE(has(t, "yes/no question pop-up \"Выход\": \"Завершить?\" -> yes")) << t;
}

TEST_F(Script, AnUnexpectedPopupStopsTheRunQuotingIt)
{
    ScriptedOperator op("press MP START\npress MP EXIT\n", "unexpected");
    std::string stop = run(op);
    EXPECT_TRUE(has(stop, "unexpected line 2")) << stop;
    EXPECT_TRUE(has(stop, "unexpected confirmation pop-up \"Старт\": \"Начать работу?\"")) << stop;
    EXPECT_EQ(events, std::vector<std::string>{"start"}) << "nothing is pressed behind the operator's back";
    EXPECT_TRUE(has(op.transcriptText(), "stopped:"));
}

TEST_F(Script, RefusedInputAndFailedExpectationsStopTheRunNamingTheLine)
{
    struct Case {
        const char *script, *mentions;
    } cases[] = {
        {"press MP LOCKED\n", "line 1: 'press MP LOCKED' refused: operator input refused: MP LOCKED is dimmed"},
        {"press MP NOSUCH\n", "line 1: panel MP has no control NOSUCH"},
        {"press XX START\n", "line 1: there is no panel XX"},
        {"\nexpect MP LEVEL 3\n", "line 2: MP LEVEL holds 0, not 3"},
        {"expect MP MSG \"x\"\n", "MP MSG holds \"\", not \"x\""},
        {"press MP LEVEL\n", "not a command button"},
        {"menu NOPE\n", "there is no menu item NOPE"},
        {"press MP START\nanswer ok\n", "the answer ok does not fit the confirmation pop-up"},
        {"press MP START\nexpect-popup \"Другое\" yes\n", "expected a pop-up showing \"Другое\""},
        {"set MP LEVEL 5\n", "the script has ended but the program waits for the operator"},
        {"picture MP /tmp/never.png\n", "no picture renderer"},
        // A control number the panel does not have is named, never used.
        {"check MP 57 on\n", "line 1: panel MP has no control 57"},
        {"set MP 57 1\n", "line 1: panel MP has no control 57"},
        {"press MP 57\n", "line 1: panel MP has no control 57"},
        {"expect MP 57 0\n", "line 1: panel MP has no control 57"},
        {"expect-label MP 57 \"x\"\n", "line 1: panel MP has no control 57"},
        {"expect-rows MP 57 2\n", "line 1: panel MP has no control 57"},
        {"pick MP 57 \"a\"\n", "line 1: panel MP has no control 57"},
        {"expect-cell MP 1 1 1 0\n", "line 1: panel MP has no control 1"},
        {"expect MP 5 3\n", "line 1: MP 5 holds 0, not 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        Model::instance().clear();
        quitFlag = 0;
        ScriptedOperator op(c.script, "case");
        std::string stop = run(op);
        EXPECT_TRUE(has(stop, c.mentions)) << stop;
    }
}

TEST_F(Script, SyntaxErrorsAreFoundBeforeTheRun)
{
    struct Case {
        const char *script, *mentions;
    } cases[] = {
        {"push MP START\n", "line 1: unknown action 'push'"},
        {"# fine\npress MP\n", "line 2: 'press' takes 2 arguments, not 1"},
        {"expect MP MSG \"open\n", "line 1: a quoted text is not closed"},
        {"pick MP RING\n", "'pick' takes 3 or 4 arguments"},
        {"when screen \"x\"\npress MP STOP\n", "line 1: 'when' waits for status, notice or protocol"},
        {"press MP LONG\nwhen status \"шаг 3\"\n", "line 2: 'when' must be followed by the action"},
        {"when status \"a\"\nwhen status \"b\"\npress MP STOP\n", "line 1: 'when' must be followed"},
    };
    for (const auto &c : cases) {
        try {
            ScriptedOperator op(c.script, "bad");
            ADD_FAILURE() << c.script;
        } catch (const ScriptStopped &e) {
            EXPECT_TRUE(has(e.what(), c.mentions)) << e.what();
        }
    }
    EXPECT_THROW(ScriptedOperator::readScriptFile("/nonexistent/run.script"), ScriptStopped);
}

TEST_F(Script, AnswerAllAnswersEveryPopupWithThatTitle)
{
    ScriptedOperator op("answer-all \"Старт\" yes\npress MP START\npress MP START\nclose MP\n");
    EXPECT_EQ(run(op), "");
    std::vector<std::string> want = {"start", "confirmed", "start", "confirmed", "exit"};
    EXPECT_EQ(events, want);
}

TEST_F(Script, ACellClickGoesIntoTheTableOntoTheCellAndOut)
{
    ScriptedOperator op("cell MP GRID 2 1\nclose MP\n");
    EXPECT_EQ(run(op), "");
    std::vector<std::string> want = {"into grid at 2,1", "out of grid at 2,1", "exit"};
    EXPECT_EQ(events, want);
    Point cell{};
    ASSERT_EQ(GetActiveTableCell(mainPanel, 6, &cell), 0);
    EXPECT_EQ(cell.x, 2);
    ScriptedOperator bad("cell MP GRID 3 1\n");
    Model::instance().clear();
    quitFlag = 0;
    EXPECT_TRUE(has(run(bad), "has no cell (3, 1)"));
}

TEST_F(Script, ALongOperationThatPumpsEventsIsNotDisturbed)
{
    ScriptedOperator op("press MP LONG\npress MP EXIT\n");
    EXPECT_EQ(run(op), "");
    EXPECT_EQ(events, (std::vector<std::string>{"long done", "exit"}));
}

TEST_F(Script, WhenActsInsideALongOperationOnceItsTextAppears)
{
    struct Case {
        const char *script;
        std::vector<std::string> events;
    } cases[] = {
        {"press MP LONG\nwhen status \"шаг 7\"\npress MP STOP\nclose MP\n",
         {"stop pressed", "long stopped at 7", "exit"}},
        {"press MP LONG\nwhen protocol \"строка 12\"\npress MP STOP\nclose MP\n",
         {"stop pressed", "long stopped at 12", "exit"}},
        {"press MP LONG\nwhen notice \"идёт работа\"\npress MP STOP\nclose MP\n",
         {"stop pressed", "long stopped at 1", "exit"}},
        // Only the one line is held back: the next waits for the operation's end.
        {"press MP LONG\nwhen status \"шаг 3\"\nexpect MP MSG \"шаг 3\"\npress MP STOP\nclose MP\n",
         {"long done", "stop pressed", "exit"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        Model::instance().clear();
        quitFlag = 0;
        events.clear();
        ScriptedOperator op(c.script, "when");
        EXPECT_EQ(run(op), "") << op.transcriptText();
        EXPECT_EQ(events, c.events);
        EXPECT_TRUE(op.finished());
    }
}

TEST_F(Script, WhenReleasesAnAnswerForAQuestionInTheMiddleOfARun)
{
    askEvery = 10;
    ScriptedOperator op("answer-all \"Вопрос\" yes\npress MP LONG\nwhen protocol \"строка 25\"\nanswer no\nclose MP\n");
    EXPECT_EQ(run(op), "") << op.transcriptText();
    EXPECT_EQ(events, (std::vector<std::string>{"long stopped at 30", "exit"}));
    const std::string t = op.transcriptText();
    EXPECT_EQ(t.find("\"Продолжить?\" -> no"), t.rfind("\"Продолжить?\" -> ")) << "only the third is answered no\n"
                                                                               << t;
    EXPECT_TRUE(has(t, "protocol: строка 30\nyes/no question pop-up \"Вопрос\": \"Продолжить?\" -> no")) << t;
}

TEST_F(Script, AWhenWhoseTextNeverAppearsStopsTheRunWhenTheProgramWaits)
{
    struct Case {
        const char *script, *mentions;
        bool watchNothing;
    } cases[] = {
        {"press MP LONG\nwhen status \"шаг 51\"\npress MP STOP\n",
         "line 2: the program waits for the operator, but no status showing \"шаг 51\" has appeared", false},
        {"when protocol \"x\"\npress MP STOP\n", "line 1: 'when protocol' waits for something this run does not watch",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        Model::instance().clear();
        quitFlag = 0;
        events.clear();
        ScriptedOperator op(c.script, "case");
        if (c.watchNothing) {
            setFrontend(&op);
            try {
                runProgram(file);
                ADD_FAILURE() << "the run went on";
            } catch (const ScriptStopped &e) {
                EXPECT_TRUE(has(e.what(), c.mentions)) << e.what();
            }
            continue;
        }
        EXPECT_TRUE(has(run(op), c.mentions));
    }
}

TEST_F(Script, TabsAndFileSelection)
{
    std::string existing = file;
    ScriptedOperator op("tab MP TWO\nexpect-label TWO NOTE \"2\"\npress MP FILE\nanswer \"" + existing +
                        "\"\npress MP FILE\nanswer cancel\ntab MP NONE\n");
    std::string stop = run(op);
    EXPECT_TRUE(has(stop, "line 7: panel MP has no tab sheet NONE")) << stop;
    int sheet = 0;
    ASSERT_EQ(GetActiveTabSheet(mainPanel, tabId, &sheet), 0);
    EXPECT_EQ(Model::instance().panel(sheet)->constant, "TWO");
    std::vector<std::string> want = {"file " + std::to_string(VAL_EXISTING_FILE_SELECTED) + " " + existing,
                                     "file " + std::to_string(VAL_NO_FILE_SELECTED) + " "};
    EXPECT_EQ(events, want);
}

} // namespace

namespace {

TEST_F(Script, ASecondRunInTheSameProcessStartsAfresh)
{
    ScriptedOperator first("press MP EXIT\n");
    EXPECT_EQ(run(first), "");
    EXPECT_TRUE(Model::instance().quitRequested());
    quitFlag = 0;
    events.clear();
    ScriptedOperator second("set MP LEVEL 2\nclose MP\n");
    EXPECT_EQ(run(second), "");
    EXPECT_TRUE(second.finished());
    EXPECT_EQ(events, (std::vector<std::string>{"changed level 2", "commit level 2", "exit"}));
}

} // namespace
