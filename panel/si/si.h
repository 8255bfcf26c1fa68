// Instrument discovery and the selection dialog.
#pragma once

#include "interfaces/visa.h"

struct InstrRecord {
    char Address[128];
    char Description[128];
    ViUInt16 Model;
    ViSession Session;
    ViUInt16 IntfNum;
    ViUInt16 CrateLA;
    ViUInt16 LA;
    ViUInt16 Slot;
    ViUInt16 Meznum;
    ViUInt16 IntfType;
    char Serial[32];
    char Firmware[32];
};

constexpr int MAX_INSTRUMENTS = 256;
extern InstrRecord Instruments[MAX_INSTRUMENTS];

int FindVISAinstruments();
// As a new program run finds them: nothing found, no dialog built. The
// program calls both at start.
void resetDiscovery();
void resetSelectionDialog();
int FindMezzanines(InstrRecord *record);

// One caller at a time: asked while a selection waits for the operator, they
// bring that dialog to the front and return null, as a cancel would.
InstrRecord *SelectInstrument(const char *title, ViUInt16 model);
InstrRecord *SelectInstrumentAll(const char *title);
// Whether a selection waits for the operator's choice.
bool SelectionOpen();
// Brings the waiting selection's dialog to the front; nothing when none waits.
void RaiseSelection();
int BuildSI(const char *title);
int SetListInstrs(ViUInt16 model);
int SetListInstrsAll();
int SetCurInstr();
int SIOkCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SIListCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SICancelCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

void registerSelectionCallbacks();
