// Pieces the verification sheet's own files share; nothing outside them uses these.
#pragma once

#include <string>

#include "panel/shell_state/shell_state.h"

namespace verify {

// Asks the operator once per job, before its first series, for the name and
// the room's conditions the report gives; only where the lab keeps a settings
// file.
void askWorkConditions();
void registerConditionsCallbacks();
void resetConditionsDialog();

// Limit a result is judged against: current always uses MaxDeltaI, voltage
// switches limits at a magnitude of 2.01 V.
double limitFor(int voltageMode, double setValue);
// An error equal to the limit passes; the tiny margin keeps a decimal
// "equal" (1.002 - 1.0 against 0.002) from failing on binary rounding.
bool outOfTolerance(double error, double limit);

// One result: table row, tolerance test, protocol line and, when out of
// tolerance, the question whether to go on.
void enterResult(int voltageMode, int channel, double setValue, double reading);
// The third answer to "Не норма" during an automatic series: go on without
// asking again until the series ends. Each series starts asking again.
inline constexpr const char *kYesForAll = "Да, для всех";
void faultQuestionsResume();

// The protocol part of a result (heading first when due, then the line).
void recordResult(int voltageMode, unsigned short channel, double setValue, double reading, double error, int fault);

// Why a step gave no result: the multimeter took no reading, or the set
// value never reached the module.
enum class NoResult { notMeasured, notSet };

// A step with no result is a fault of its series and is kept like a result:
// a table row and a protocol line that say it was not verified, and why.
void enterNoResult(int voltageMode, int channel, double setValue, NoResult kind, const std::string &why);

// Where an automatic series was stopped: the first step it did not
// carry out. Not stopped when the series ran to its end. (How the series
// ended is kept in the results journal, as results::SeriesEnd.)
struct SeriesStop {
    bool stopped = false;
    int channel = 0;
    double setValue = 0.0;
};

// The automatic run behind "Старт", and whether one is under way (its
// event passes let the page's other callbacks run in the middle of it).
void runAutomatic();
bool runInProgress();

// The built-in points and limits, as a new program run finds them.
void restoreBuiltInPoints();
// Why the points file left the list of a quantity empty; empty when unknown.
std::string emptyListText(int voltageMode);

// Status line of the main panel.
void showStatus(const std::string &text, StatusKind kind = StatusKind::Warning);

// Puts a channel into the mode with the set value and the full-scale limit of
// the set value's sign; the driver's status.
int configureChannel(int voltageMode, int channel, double setValue);

} // namespace verify
