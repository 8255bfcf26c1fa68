// Application shell: start-up, the session with the source module, the main
// loop and shut-down, and the two reporting helpers every subsystem uses.
#pragma once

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
extern int hMP, hCP, hPP, hABOUT, hVP, hER, hSELFTEST, hCHLP;
extern int hTab;

extern short quitFlag;
// Set while the calibration record holds changes not yet written to flash.
extern int unsavedFlag;
// Channel whose output is on (0 = none), and the one to switch on before the
// next output setting on the calibration sheet.
extern int chanOn;
extern int chanPending;

// The resource file of the panels, found beside the program.
const char *uirPath();

int WinMain(void *instance, void *previousInstance, char *commandLine, int show);
int SelectTARVO();
void W_Select(int menuBar, int menuItem, void *callbackData, int panel);
void MnuProgExit(int menuBar, int menuItem, void *callbackData, int panel);
int CloseCallback(int panel, int control, int event, void *callbackData, int eventData1,
                  int eventData2);

// Writes the driver's text for a status into the status line, or clears it for 0.
void error(ViStatus code);
// Connection LED: off without a module, green with one, yellow with a multimeter too.
void setLED();

// Service panels.
int SelftestCallback(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
int CloseSelftestCallback(int panel, int control, int event, void *callbackData,
                          int eventData1, int eventData2);
int AboutCallback(int panel, int control, int event, void *callbackData, int eventData1,
                  int eventData2);
int CloseAboutPopupCallback(int panel, int control, int event, void *callbackData,
                            int eventData1, int eventData2);
int ResetCallback(int panel, int control, int event, void *callbackData, int eventData1,
                  int eventData2);
int CloseInterruptCallback(int panel, int control, int event, void *callbackData,
                           int eventData1, int eventData2);

// Registers every callback of the program with the UI run-time, by name.
void registerShellCallbacks();
void registerAllCallbacks();
