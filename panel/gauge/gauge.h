// Multimeter layer: one set of operations over five multimeter kinds, whose
// driver libraries are loaded by name and bound entry point by entry point.
#pragma once

#include <string>

#include "interfaces/visa.h"
#include "panel/gauge/dmm_binding.h"

struct InstrRecord;

// Session of each kind, 0 when closed; viNM is the carrier of the mvoltrix.
extern ViSession viHP1412, viHP3458, viDMM, viDMM1, viM_DMM1, viNM;
extern InstrRecord *hp1412;
extern InstrRecord *dmm;
extern ViStatus dmmStatus;

void reportDmmError(const char *label, ViStatus status);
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

int measureI(double *result);
int measureU(double *result);
int measureR(double *result);
ViStatus measSetURange(double u);
ViStatus measSetResRange(double r);
void configMultimeter(int function);

void registerGaugeCallbacks();
