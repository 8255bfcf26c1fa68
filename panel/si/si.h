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

// Discovery's and the selection dialog's program-wide state, in one place: a
// new program run starts from a fresh one (resetSelectionState).
struct SelectionState {
    InstrRecord Instruments[MAX_INSTRUMENTS] = {};
    // The work list of the discovery in progress; mezzanines go right after
    // their carrier.
    InstrRecord *workList = nullptr;
    int workCount = 0;

    // The dialog, built once and reused.
    int siPanel = 0, siOk = 0, siCancel = 0, siList = 0;
    InstrRecord *currentChoice = nullptr;
};

extern SelectionState selectionState;
inline auto &Instruments = selectionState.Instruments;

// As a new program run finds them: nothing found, no dialog built. The
// program calls it at start.
void resetSelectionState();

int FindVISAinstruments();
int FindMezzanines(InstrRecord *record);

// While the dialog waits for the choice, only it takes input (a busy scope of
// the run-time): no second request can come meanwhile.
InstrRecord *SelectInstrument(const char *title, ViUInt16 model);
InstrRecord *SelectInstrumentAll(const char *title);
int BuildSI(const char *title);
int SetListInstrs(ViUInt16 model);
int SetListInstrsAll();
int SetCurInstr();
int SIOkCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SIListCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SICancelCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

void registerSelectionCallbacks();
