// Verification sheet: points and tolerances, manual and automatic
// verification, and the protocol.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "panel/results/results_file.h"

// The verification sheet's program-wide state, in one place: a new program
// run starts from a fresh one (resetVerificationState).
struct VerificationState {
    // Points and limits: the built-in ones at start, then the points file's.
    int points_I = 0;
    double point_I[256] = {};
    int points_U = 0;
    double point_U[256] = {};
    double MaxDeltaU_2 = 0.0;
    double MaxDeltaU_10 = 0.0;
    double MaxDeltaI = 0.0;
    // What the operator is told about the points file; empty when it was
    // read whole or there is none.
    std::string pointsNote;
    // The points file, by its full path, when it was read; empty when the
    // built-in values are in force.
    std::string pointsFileRead;
    // Why a list the points file left empty is empty.
    std::string emptyWhy_I, emptyWhy_U;

    int auto_pov = 0;
    int stop_pov = 0;
    int fault_pov = 0;
    int header_pov = 1;
    // Set while an automatic run is under way (verify::VerificationRun).
    bool runUnderWay = false;

    // The protocol file: its handle while open (0 when not) and its name.
    int logFile = 0;
    char logName[264] = "tarvo.log";
    // Every protocol file of the run: whether it was opened, the lines it
    // lost and its first failure.
    std::vector<results::FileState> protocolFiles;
};

extern VerificationState verificationState;

// The names the program uses for the fields the other subsystems share.
inline auto &points_I = verificationState.points_I;
inline auto &point_I = verificationState.point_I;
inline auto &points_U = verificationState.points_U;
inline auto &point_U = verificationState.point_U;
inline auto &MaxDeltaU_2 = verificationState.MaxDeltaU_2;
inline auto &MaxDeltaU_10 = verificationState.MaxDeltaU_10;
inline auto &MaxDeltaI = verificationState.MaxDeltaI;
inline auto &auto_pov = verificationState.auto_pov;
inline auto &stop_pov = verificationState.stop_pov;
inline auto &fault_pov = verificationState.fault_pov;
inline auto &header_pov = verificationState.header_pov;
inline auto &logFile = verificationState.logFile;
inline auto &logName = verificationState.logName;

void LoadPoints(const char *path);
// What the last LoadPoints found wrong in an existing points file and what is
// in force instead; empty when the file was used whole or there is none.
const std::string &pointsFileNote();
// Tells the operator that note, if there is one.
void showPointsFileNote();

// On the page, in the status line: the list of the page's quantity is empty.
void showEmptyPointList();

int setModeP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int setChan(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int vavChgU_Z(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int vavChgU_I(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int setP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int setStop(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int inputP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int auto_p(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// Protocol.
int SetupChlp(int *file, const char *name);
void WriteLOG(int file, const char *format, ...) __attribute__((format(printf, 2, 3)));
int writeLog(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int cancelP(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int selFName(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int okMsgCB(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Closes the protocol file if one is open (program exit).
void closeProtocol();
// The protocol files of this run, those that could not be opened included.
const std::vector<results::FileState> &protocolFiles();
// A file the program writes has failed for the first time: the operator is
// told, in a pop-up naming the file and the system's reason, and in the
// status line.
void tellFileTrouble(const std::string &path, const std::string &reason);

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
