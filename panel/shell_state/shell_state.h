// The shell's program-wide state, which every subsystem reads: the session
// with the source module, the panel handles and the flags; and the status
// line's driver message. Its own small library, so that the sheets and the
// multimeter layer depend on it and not on the shell.
#pragma once

#include <string>

#include "interfaces/tarvodrv.h"
#include "interfaces/visa.h"

struct InstrRecord;

// Session of the source module; 0 = demonstration mode.
extern ViSession vi;
// Record the operator chose for the source module; null when none.
extern InstrRecord *tarvo;
// The driver's calibration record; null while no session is open.
extern CalcRecord *Calc;
// Last driver status kept by an operation.
extern ViStatus status;

// Panel handles, and the ID of the tab control made from CANVAS of MP.
extern int hMP, hCP, hPP, hABOUT, hVP, hER, hSELFTEST, hCHLP, hGP;
extern int hTab;

extern short quitFlag;
// The question of an exit asked for while a selection waited; null when none.
extern const char *pendingExitQuestion;
// Set while the calibration record holds changes not yet written to flash.
extern int unsavedFlag;
// Channel whose output is on (0 = none), and the one to switch on before the
// next output setting on the calibration sheet.
extern int chanOn;
extern int chanPending;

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
