// Multimeter layer: one set of operations over five multimeter kinds, whose
// driver libraries are loaded by name and bound entry point by entry point.
#pragma once

#include <string>

#include "interfaces/visa.h"
#include "panel/driver_binding/dmm_binding.h"

struct InstrRecord;

// How the layer set the open meter for one quantity: what an uncertainty of
// its readings is worked from.
struct MeterRange {
    bool autoRange = false;
    double range = 0.0;   // V or A; with autoRange the range it was given
    bool accepted = true; // false: the meter refused it, and its range is not known
};
struct MeterSetting {
    const char *family = ""; // driver family: "hpe1412", "hp3458a", "voltra", "voltrix", "mvoltrix"
    MeterRange voltage, current;
    double nplc = 0.0; // integration time, power-line cycles
};

// The multimeter layer's program-wide state, in one place: a new program run
// starts from a fresh one (resetMultimeterState).
struct MultimeterState {
    // Session of each kind, 0 when closed; viNM is the carrier of the mvoltrix.
    ViSession viHP1412 = 0, viHP3458 = 0, viDMM = 0, viDMM1 = 0, viM_DMM1 = 0, viNM = 0;
    InstrRecord *hp1412 = nullptr;
    InstrRecord *dmm = nullptr;
    ViStatus dmmStatus = 0;
    MeterSetting setting; // of the meter open now
};

extern MultimeterState multimeterState;

inline auto &viHP1412 = multimeterState.viHP1412;
inline auto &viHP3458 = multimeterState.viHP3458;
inline auto &viDMM = multimeterState.viDMM;
inline auto &viDMM1 = multimeterState.viDMM1;
inline auto &viM_DMM1 = multimeterState.viM_DMM1;
inline auto &viNM = multimeterState.viNM;
inline auto &hp1412 = multimeterState.hp1412;
inline auto &dmm = multimeterState.dmm;
inline auto &dmmStatus = multimeterState.dmmStatus;

void reportDmmError(const char *label, ViStatus status);
// The status line the last failed multimeter call showed when it returned
// status: what stopped a reading, in the operator's words; empty when no
// call failed with it (the layer's own -1: no multimeter open).
std::string dmmFailureText(ViStatus status);
// The open multimeter's driver text for a status; empty with no multimeter open.
std::string dmmStatusText(ViStatus status);

void selHP(int menuBar, int menuItem, void *callbackData, int panel);
void selectHP();
int SelectHP1412();
int SelectHP3458();
int SelectDMM();
int SelectDMM1();
int SelectM_DMM1();
int hasMultimeter();
// Connection LED: off without a module, green with one, yellow with a multimeter too.
void setLED();
// Closes every open multimeter session, the mezzanine before its carrier.
void closeMultimeter();
// As a new program run finds the layer: no session, no record chosen, no
// driver bound. Sessions of an earlier run are forgotten, never closed: they
// belonged to a run that is over. The program calls it at start.
void resetMultimeterState();

// The open meter's setting; family "" with none open.
MeterSetting meterSetting();

int measureI(double *result);
int measureU(double *result);
int measureR(double *result);
ViStatus measSetURange(double u);
ViStatus measSetResRange(double r);
void configMultimeter(int function);

void registerGaugeCallbacks();
