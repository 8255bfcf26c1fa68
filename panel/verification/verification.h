// Verification sheet: points and tolerances, manual and automatic
// verification, and the protocol.
#pragma once

#include <cstdio>
#include <string>

extern int points_I;
extern double point_I[256];
extern int points_U;
extern double point_U[256];
extern double MaxDeltaU_2;
extern double MaxDeltaU_10;
extern double MaxDeltaI;

void LoadPoints(const char *path);
// What the last LoadPoints found wrong in an existing points file and what is
// in force instead; empty when the file was used whole or there is none.
const std::string &pointsFileNote();
// Tells the operator that note, if there is one.
void showPointsFileNote();

extern int auto_pov;
extern int stop_pov;
extern int fault_pov;
extern int header_pov;

int setModeP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int setChan(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int vavChgU_Z(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int vavChgU_I(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int setP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int setStop(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int inputP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int auto_p(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// Protocol.
extern int logFile;
extern char logName[264];
int SetupChlp(int *file, const char *name);
void WriteLOG(int file, const char *format, ...) __attribute__((format(printf, 2, 3)));
int writeLog(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int cancelP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int selFName(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int okMsgCB(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Closes the protocol file if one is open (program exit).
void closeProtocol();

// The chart of the current series (panel GP), and the report.
int showChart(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int closeChart(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
void followResultsInChart();
void writeReport(int menuBar, int menuItem, void *callbackData, int panel);
// The report of this program run; *problem says why not when it was not written.
bool writeReportTo(const std::string &path, std::string *problem);

void registerVerificationCallbacks();
// Puts the sheet as a new program run finds it: built-in points and limits, no
// run, stop or fault pending, the heading due, no protocol file open and the
// default protocol name. The program calls it at start, before LoadPoints.
void resetVerificationState();
