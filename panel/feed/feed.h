// The results feed: where the program's results enter the results journal,
// one call where each result is made, and the job of one program run with
// the results files written as results come in. The journal itself is plain
// data (panel/results).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "panel/results/journal.h"
#include "panel/results/results_file.h"

struct InstrRecord;

namespace lab {
struct Settings;
}

namespace feed {

// A fresh job at program start: clock, date, the limits in force, the
// protocol file, and the results files. pointsFile: the points file read,
// empty when the built-in values are in force. trouble: told the first
// failure of each results file.
void beginJob(const results::Limits &limits, const char *protocolFile, const std::string &pointsFile,
              results::ResultsFiles::Trouble trouble = {});
void moduleOpened(const InstrRecord &record);
// Whether a verification of this quantity on the module opened now has a
// row in this job: the as-found record a calibration would change.
bool asFoundRecorded(results::Quantity quantity);

// At program end: an automatic series still open ends as failed.
void endJob();

// Where the results files of the last job are (empty until written).
std::string resultsFile();
std::string calibrationFile();
// Both results files of the last job as they stand: made or not, rows lost.
std::vector<results::FileState> resultsFiles();
// tarvo-report-<start of the run>.pdf in the protocol file's folder.
std::string reportBesideProtocol();

// The protocol file now in use; the results files go beside it.
void protocolChosen(const char *path);

// A series begins: an automatic run of plannedSteps steps, or a manual
// result after a mode change.
void seriesBegins(int voltageMode, bool automatic, int plannedSteps = 0);
void seriesEnds(results::SeriesEnd end, const std::string &where = {});

void result(int voltageMode, int channel, double setValue, double reading, double error, double limit, bool fault);
// A reading that was not taken, and why.
void notMeasured(int voltageMode, int channel, double setValue, double limit, const std::string &why);

// One calibration point taken, stored or not.
void calibrationPoint(results::CalibrationOrigin origin, int channel, int range, int point, double nominal,
                      double measured, unsigned code, bool stored, const std::string &whySkipped = {});
void flashWrite(bool written, long status);
// Where the calibration points taken from now on begin; the points stored
// since mark are put back, when the calibration that took them did not finish.
std::size_t calibrationMark();
void calibrationPutBack(std::size_t mark);

// The lab's settings file, read at the start of each job into its certificate.
void readLabSettings();
const lab::Settings &labSettings();

// The reference meter open now (at resource), as the lab's settings know it,
// noted in the job; whether its calibration is overdue or unknown.
struct CalibrationNote {
    bool overdue = false;
    bool unknown = false;
    std::string due;
};
CalibrationNote referenceMeterNoted(const std::string &resource);
// The same for the meter just chosen; none when no meter is open.
std::optional<CalibrationNote> chosenMeterNoted();

// A row's expanded uncertainty and decision: from the meter open now, as the
// multimeter layer set it, where the reading was the meter's (automatic).
void assess(bool voltage, bool automatic, results::Row &row);

} // namespace feed
