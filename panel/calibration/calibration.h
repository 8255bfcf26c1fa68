// Calibration sheet: tables and coefficients, automatic calibration by the
// multimeter, calibration by entered value, the record in the module's EEPROM.
#pragma once

#include <cstdint>

#include "interfaces/visa.h"

// The calibration sheet's program-wide state: the tables of points and codes.
// A new program run starts from a fresh one.
struct CalibrationState {
    double calibr_in[16][3][4] = {};
    uint16_t calibr_nout[16][3][4] = {};
};

extern CalibrationState calibrationState;
inline auto &calibr_in = calibrationState.calibr_in;
inline auto &calibr_nout = calibrationState.calibr_nout;

extern const double adcPoints[4];

// Empties the tables as a new program run finds them; the program calls it at start.
void resetCalibrationState();
int initCalc();
int changeTable();

int ChanCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int DiapCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int changeMpTable(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int changeCf(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ctrlMesure(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

int CalibrCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
ViStatus CalibrP_O(ViSession session, int chanIndex, int range, int pointIndex, int on);
int CloseVP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CancelVP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// What "Запись в Flash" does: asks, switches the outputs off, writes, resets.
// Negative when the operator agreed but the calibration was not stored: the
// status that stopped it; else 0.
ViStatus offerFlashWrite(ViSession vi);
int FlashCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
ViStatus writeFlash(ViSession session, const void *words, int count);
int readFlash(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int setDefaultCF(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

int calibrate(ViSession vi);
int autoCalibrCB(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// The automatic calibration's button while it runs: the run ends at its next measurement.
int stopCalibr(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
void autoCalibr(int menuBar, int menuItem, void *callbackData, int panel);
int auto_cal_but(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int auto_cal_once(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

void registerCalibrationCallbacks();
