// Start-up, the main loop with its reaction to a change of tab sheet, and the
// orderly shut-down.
#include <iostream>
#include <string>

#include "panel/calibration/calibration.h"
#include "panel/feed/feed.h"
#include "panel/gauge/gauge.h"
#include "panel/history/history_window.h"
#include "panel/lab/lab_settings.h"
#include "panel/msgp/msgp.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell/database_news.h"
#include "panel/shell/shell.h"
#include "panel/si/si.h"
#include "panel/verification/verification.h"
#include "platform/core/termination.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"

namespace {

constexpr int kCellGrey = 0xE0E0E0;
constexpr int kActiveCellMarker = 0x008080;

// Check boxes of channels 1..16 on the calibration sheet.
constexpr int kChannelBoxes[16] = {CP_C_1, CP_C_2,  CP_C_3,  CP_C_4,  CP_C_5,  CP_C_6,  CP_C_7,  CP_C_8,
                                   CP_C_9, CP_C_10, CP_C_11, CP_C_12, CP_C_13, CP_C_14, CP_C_15, CP_C_16};

// A run of the program earlier in this process left its state behind; this
// run starts from what a new process has: each subsystem's state afresh.
void forgetEarlierRun()
{
    resetShellState();
    resetMessagePanel();
    resetSelectionState();
    resetMultimeterState();
    resetCalibrationState();
    resetVerificationState();
    resetHistoryWindow();
    resetDatabaseNews();
    ui::SetWaitCursor(0);
}

bool loadFixedPanels()
{
    struct Slot {
        int *handle;
        int resource;
    };
    const Slot panels[] = {{&hMP, MP},     {&hABOUT, ABOUT}, {&hVP, VP}, {&hER, ER}, {&hSELFTEST, SELFTEST},
                           {&hCHLP, CHLP}, {&hGP, GP}};
    for (const Slot &p : panels) {
        *p.handle = ui::LoadPanel(0, uirPath(), p.resource);
        if (*p.handle < 0)
            return false;
    }
    return true;
}

bool buildTabSheets()
{
    hTab = ui::ConvertCanvasToTab(hMP, MP_CANVAS);
    if (hTab < 0)
        return false;
    if (ui::LoadTabSheet(hMP, hTab, uirPath(), CP, &hCP) < 0)
        return false;
    if (ui::LoadTabSheet(hMP, hTab, uirPath(), PP, &hPP) < 0)
        return false;
    ui::SetActiveTabSheet(hMP, hTab, hCP);
    return true;
}

void prepareCalibrationSheet()
{
    ui::SetCtrlVal(hCP, CP_CHAN, 1u);
    ui::SetCtrlVal(hCP, CP_DIAP, 0);
    unsavedFlag = 0;
    ui::SetActiveTableCell(hCP, CP_TABLE, ui::MakePoint(1, 1));
    ui::SetCtrlAttribute(hCP, CP_DECORATION, ui::ATTR_ZPLANE_POSITION, 0);
    for (int channel = 1; channel <= 16; ++channel)
        ui::SetCtrlAttribute(hCP, kChannelBoxes[channel - 1], ui::ATTR_LABEL_TEXT, std::to_string(channel));
    ui::SetTableCellRangeAttribute(hCP, CP_TABLE, ui::MakeRect(1, 1, 2, 4), ui::ATTR_TEXT_BGCOLOR, kCellGrey);
    ui::SetTableCellAttribute(hCP, CP_TABLE, ui::MakePoint(1, 1), ui::ATTR_TEXT_BGCOLOR, kActiveCellMarker);
}

void enterSheet(int sheet)
{
    error(tarvodrv_switch(shellState.vi, 0, 0));
    chanOn = 0;
    if (sheet == hCP) {
        unsigned channel = 1;
        ui::GetCtrlVal(hCP, CP_CHAN, &channel);
        chanPending = static_cast<int>(channel);
    } else if (sheet == hPP) {
        if (logFile == 0)
            SetupChlp(&logFile, logName);
        setChan(hPP, PP_CHAN, ui::EVENT_COMMIT, nullptr, 0, 0);
        showEmptyPointList();
    }
}

// Every way out comes here: the outputs go off first, then the files are
// closed on whole lines and the sessions after them.
void shutDown()
{
    if (shellState.vi)
        closeSourceSession();
    feed::endJob(tellDatabaseNewsWhileEnding);
    closeProtocol();
    closeMultimeter();
    ui::QuitUserInterface(0);
}

// Runs the actions of a change of tab sheet; the loop calls it between callbacks.
void checkActiveSheet()
{
    int sheet = 0;
    if (ui::GetActiveTabSheet(hMP, hTab, &sheet) < 0 || sheet == shellState.sheetSeenLast)
        return;
    enterSheet(sheet);
    shellState.sheetSeenLast = sheet;
}

// Input runs one event at a time so that a change of sheet, which is input
// too, is acted on between the callbacks before and after it, never inside one.
void runMainLoop()
{
    while (!quitFlag) {
        if (!ui::WaitForEvent())
            break; // the user interface was told to quit: nothing more will come
        while (!quitFlag && !tv::terminationSignal() && ui::ProcessNextEvent())
            checkActiveSheet();
    }
}

// What the run-time needs to keep one operation at a time: where refusals are
// told, and the operator's ways out, which stop an operation and wait for it.
void tellRunTimeTheWaysOut()
{
    ui::SetStatusLine(hMP, MP_MSG);
    ui::SetExitControl(hMP, MP_EXIT);
    int bar = 0;
    if (const int item = ui::Model::instance().findMenuItem("MNU_EXIT", &bar))
        ui::SetExitMenuItem(bar, item);
}

// What of the lab's settings file could not be used changes what the report
// states; it is told at the start, in the window as a pop-up, headless on the
// terminal (a script that knows nothing of it still runs as written).
void tellLabSettingsProblems(bool window)
{
    const lab::Settings &settings = feed::labSettings();
    if (settings.problems.empty())
        return;
    if (!window) {
        for (const std::string &problem : settings.problems)
            std::cerr << "p_tarvo: lab settings " << settings.path << ": " << problem << std::endl;
        return;
    }
    std::string text = "Файл настроек лаборатории " + settings.path + " принят не весь:";
    for (const std::string &problem : settings.problems)
        text += "\n— " + problem;
    ui::MessagePopup("Настройки лаборатории", text);
}

void startAndRun(bool window)
{
    LoadPoints("tarvopoints.ini");
    feed::beginJob({MaxDeltaU_2, MaxDeltaU_10, MaxDeltaI}, logName, verificationState.pointsFileRead, tellFileTrouble,
                   tellDatabaseNews);
    shellState.sheetSeenLast = hCP;

    ui::DisplayPanel(hMP);
    tellLabSettingsProblems(window);
    showPointsFileNote();
    if (FindVISAinstruments() >= 0)
        SelectTARVO();
    if (shellState.vi == 0 && !tv::terminationSignal())
        ui::MessagePopup("ТАРВО", "Инструмент не найден\nПанель запускается в демонстрационном режиме");

    quitFlag = 0;
    runMainLoop();
}

} // namespace

bool loadProgramPanels()
{
    if (!loadFixedPanels() || !buildTabSheets())
        return false;
    prepareCalibrationSheet();
    return true;
}

// shown: 0 headless, under the scripted operator; else in a window.
int WinMain(void *, void *, char *, int shown)
{
    forgetEarlierRun();
    if (!loadProgramPanels())
        return -1;
    tellRunTimeTheWaysOut();
    try {
        startAndRun(shown != 0);
    } catch (...) {
        // A stopped script, or a failure the program can catch: the run ends
        // through the same shut-down, and the caller learns why.
        shutDown();
        throw;
    }
    shutDown();
    return 0;
}
