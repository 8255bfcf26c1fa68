// The results feed: where the program's results enter the results journal,
// one call where each result is made, and the job of one program run with
// the results files written as results come in. The journal itself is plain
// data (panel/results).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/database/recorder.h"
#include "panel/results/journal.h"
#include "panel/results/results_file.h"

struct InstrRecord;

namespace lab {
struct Settings;
}

namespace feed {

// What the operator is to hear of the results database; called from any
// thread, so it only hands the news to the program's thread.
using DatabaseNews = std::function<void(const db::RecorderNews &)>;

// A fresh job at program start: clock, date, the limits in force, the
// protocol file, the results files and the results database. pointsFile:
// the points file read, empty when the built-in values are in force.
// trouble: told the first failure of each results file.
void beginJob(const results::Limits &limits, const char *protocolFile, const std::string &pointsFile,
              results::ResultsFiles::Trouble trouble = {}, const DatabaseNews &news = {});
// serial: the module's serial number as given (its own, the command line's
// or the operator's); empty when none is.
void moduleOpened(const InstrRecord &record, const std::string &serial);
// The module last opened, with its serial as given.
const results::ModuleIdentity &openedModule();
// Whether a verification of this quantity on the module opened now has a
// row in this job: the as-found record a calibration would change.
bool asFoundRecorded(results::Quantity quantity);

// At program end: an automatic series still open ends as failed; the
// database is given up to databaseDrainSeconds of real time to store what
// is queued, whileWaiting called every few hundredths of a second meanwhile.
void endJob(const std::function<void()> &whileWaiting = {});
inline constexpr double databaseDrainSeconds = 5.0;

// Where results are stored from the next job on, as the command line or the
// environment name it: "none", "sqlite:FILE", a PostgreSQL connection
// string or URI (panel/database/location.h). Without it: the lab settings'
// [database] url, else results.db in the state folder.
void chooseDatabase(const std::string &setting);
// The job's name in the database, made at its start.
std::string jobId();
// The results database as the job under way uses it; before the first job,
// as the choice above, the lab's settings and the state folder name it.
db::Location databaseLocation();
// That database, for reading: a file that is not there is not made. Throws
// db::Error (Unavailable: none there, or none kept).
std::unique_ptr<db::Connection> openDatabaseToRead();
// The tables made or brought up to this program's version; where, for
// the terminal. Throws db::Error naming the database.
std::string prepareDatabase();
// A report of the job (the last one, after its end) was written under this number.
void reportWritten(const std::string &number);

struct DatabaseEnd {
    enum class Kind { None, NotUsed, Used };
    Kind kind = Kind::None;
    std::string where;   // Used: the file, or the server's connection words
    std::string problem; // NotUsed: why
    db::Unstored unstored;
    bool vanished = false;      // Used, a file: it was gone at the end, and with it what was stored
    double writerSeconds = 0.0; // the processor time its writer took (for the benchmark)
};
// Ends the last job's writing to the database: what is queued gets what is
// left of the time endJob gave it, then the writer stops. Idempotent.
DatabaseEnd closeDatabase();
// "Results database: <where>", with what was not stored; "Results database: none".
std::string databaseSummary(const DatabaseEnd &end);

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
    std::string noStatement; // why its readings get no statement of conformity
};
CalibrationNote referenceMeterNoted(const std::string &resource);
// The same for the meter just chosen; none when no meter is open.
std::optional<CalibrationNote> chosenMeterNoted();

// A row's expanded uncertainty and decision: from the meter open now, as the
// multimeter layer set it, where the reading was the meter's (automatic).
void assess(bool voltage, bool automatic, results::Row &row);

} // namespace feed
