// The shell's program-wide state, which every subsystem reads: the session
// with the source module, the panel handles and the flags; and the status
// line's driver message. Its own small library, so that the sheets and the
// multimeter layer depend on it and not on the shell.
#pragma once

#include <string>

#include "interfaces/tarvodrv.h"
#include "interfaces/visa.h"

struct InstrRecord;

// Everything the shell keeps for the whole program run, in one place: a new
// run starts from a fresh one (resetShellState), so a field added here can
// never be missed.
struct ShellState {
    // Session of the source module; 0 = demonstration mode.
    ViSession vi = 0;
    // Record the operator chose for the source module; null when none.
    InstrRecord *tarvo = nullptr;
    // The driver's calibration record; null while no session is open.
    CalcRecord *Calc = nullptr;
    // Last driver status kept by a callback that drives the module.
    ViStatus status = 0;

    // Panel handles, and the ID of the tab control made from CANVAS of MP.
    int hMP = 0, hCP = 0, hPP = 0, hABOUT = 0, hVP = 0, hER = 0, hSELFTEST = 0, hCHLP = 0, hGP = 0;
    int hTab = 0;

    short quitFlag = 0;
    // Set while the calibration record holds changes not yet written to flash.
    int unsavedFlag = 0;
    // Channel whose output is on (0 = none), and the one to switch on before
    // the next output setting on the calibration sheet.
    int chanOn = 0;
    int chanPending = 1;

    // The shell's own: the record whose session is open, so its Session does
    // not outlive the close; the tab sheet last acted on; what the driver
    // left for the self-test and about panels (a failed call shows it).
    InstrRecord *openRecord = nullptr;
    int sheetSeenLast = 0;
    ViInt16 selfTestResult = 0;
    ViChar selfTestMessage[TARVODRV_TEXT_LEN + 1] = {};
    ViChar driverRevision[TARVODRV_TEXT_LEN + 1] = {};
    ViChar moduleRevision[TARVODRV_TEXT_LEN + 1] = {};
};

extern ShellState shellState;

// The names every subsystem uses for the shared fields.
inline auto &tarvo = shellState.tarvo;
inline auto &Calc = shellState.Calc;
inline auto &hMP = shellState.hMP;
inline auto &hCP = shellState.hCP;
inline auto &hPP = shellState.hPP;
inline auto &hABOUT = shellState.hABOUT;
inline auto &hVP = shellState.hVP;
inline auto &hER = shellState.hER;
inline auto &hSELFTEST = shellState.hSELFTEST;
inline auto &hCHLP = shellState.hCHLP;
inline auto &hGP = shellState.hGP;
inline auto &hTab = shellState.hTab;
inline auto &quitFlag = shellState.quitFlag;
inline auto &unsavedFlag = shellState.unsavedFlag;
inline auto &chanOn = shellState.chanOn;
inline auto &chanPending = shellState.chanPending;

// As a new program run finds the state: no panels, no session, every flag
// cleared. A session of an earlier run is forgotten, never closed: it
// belonged to a run that is over. WinMain calls it first.
void resetShellState();

// The resource file of the panels, found in the program's data folder.
const char *uirPath();

// The source driver's text for a status.
std::string driverText(ViStatus code);
// Writes the driver's text for a status into the status line, or clears it for 0.
void error(ViStatus code);

// The status line: a warning in the panel file's dark red; news that asks
// nothing of the operator (a report written, work under way) in the neutral
// colour of text, so that red keeps meaning trouble.
enum class StatusKind { Warning, News };
void showStatusLine(const std::string &text, StatusKind kind = StatusKind::Warning);
