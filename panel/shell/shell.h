// Application shell: start-up, the session with the source module, the main
// loop and shut-down.
#pragma once

#include "panel/shell_state/shell_state.h"

// The program's version, as the about panel and --version show it.
const char *programVersion();

int WinMain(void *instance, void *previousInstance, char *commandLine, int show);
// The panels of the start: the fixed ones, the tab control with its two
// sheets, the calibration sheet's start look. False when one does not load.
bool loadProgramPanels();
int SelectTARVO();
// Switches every output off, then closes the source session (one must be open).
// A failure to switch off is shown, and the session is closed all the same.
void closeSourceSession();
void W_Select(int menuBar, int menuItem, void *callbackData, int panel);
void MnuProgExit(int menuBar, int menuItem, void *callbackData, int panel);
int CloseCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// Service panels.
int SelftestCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CloseSelftestCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int AboutCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CloseAboutPopupCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ResetCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CloseInterruptCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// Registers every callback of the program with the UI run-time, by name.
void registerShellCallbacks();
void registerAllCallbacks();
