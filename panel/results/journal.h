// The results of one program run (a job) as plain data: who was measured with
// what, every verification series with every row, every calibration point
// taken and every flash write. The tables and the protocol show the same
// results; the results file and the report are written from this.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel/uncertainty/decision.h"

namespace results {

enum class Quantity { Current, Voltage };

// Module as discovery found it.
struct ModuleIdentity {
    std::string model;
    std::string serial;
    std::string firmware;
    std::string resource;

    bool known() const { return !serial.empty() || !resource.empty(); }
    // The serial number when the module gave one, else its VISA resource.
    std::string name() const { return serial.empty() ? resource : serial; }
    bool operator==(const ModuleIdentity &) const = default;
};

struct MeterIdentity {
    std::string kind; // which of the five kinds answered
    std::string resource;
    std::string description;

    bool known() const { return !kind.empty(); }
    // "HP E1412 VXI0::9::INSTR", the kind alone when no resource is known.
    std::string name() const { return resource.empty() ? kind : kind + " " + resource; }
    bool operator==(const MeterIdentity &) const = default;
};

struct Limits {
    double voltageBelow2V = 0.0; // |set value| < 2.01 V
    double voltageFrom2V = 0.0;  // |set value| >= 2.01 V
    double current = 0.0;        // mA
};

enum class Verdict { Pass, Fail, NotMeasured };

struct Row {
    int channel = 0;
    double setValue = 0.0;
    std::optional<double> measured; // none when no reading was taken
    double error = 0.0;             // measured minus set value; 0 when not measured
    double limit = 0.0;
    Verdict verdict = Verdict::Pass;
    std::string whyNotMeasured;
    // Expanded uncertainty (k = 2) of the reading, in the result's unit; none
    // where it could not be evaluated (a value typed in, a meter of no
    // known accuracy).
    std::optional<double> expanded;
    // Conformity by the job's decision rule; none until assessed. The
    // verdict stays the protocol's.
    std::optional<uncertainty::Decided> decided;

    // As assessed; a row never assessed by its verdict alone (simple acceptance, no U).
    uncertainty::Decided decision() const;
};

enum class Origin { Manual, Automatic };
enum class SeriesEnd { Open, Complete, Stopped, Failed };
// The verdict of a series as a whole. Only a series that ran to its end
// with every step measured and within its limit passes.
enum class SeriesVerdict { Pass, Fail, Incomplete, Empty };

struct Series {
    int number = 0;   // 1, 2, ... in the order they began
    int sequence = 0; // position among all events of the job
    Quantity quantity = Quantity::Voltage;
    Origin origin = Origin::Manual;
    double startedAt = 0.0; // seconds on the program's clock
    double endedAt = 0.0;
    SeriesEnd end = SeriesEnd::Open;
    std::string where;     // stopped or failed: at which point and channel
    int plannedSteps = 0;  // an automatic run: points times channels; 0 when no list was run
    ModuleIdentity module; // the instruments the series was measured with
    MeterIdentity meter;
    // Coefficients changed while the series was open: the rows there were
    // at each change (a calibration point stored, a flash write).
    std::vector<std::size_t> adjustedAfterRows;
    std::vector<Row> rows;

    bool anyFailed() const;
    int notMeasured() const;
    // Every row measured and within its limit.
    bool passed() const { return !anyFailed() && notMeasured() == 0; }
    // Ran to its end, every step of its list entered.
    bool finished() const;
    SeriesVerdict verdict() const;
    // Its rows by their decisions under the rule they were assessed by; a
    // row without a reading, and a step of its list never carried out, is
    // not verified.
    uncertainty::Tally tally() const;
};

enum class CalibrationOrigin { Automatic, Entered };

struct CalibrationEvent {
    int sequence = 0;
    double at = 0.0;
    CalibrationOrigin origin = CalibrationOrigin::Automatic;
    int channel = 0;
    int range = 0; // 0 current, 1 and 2 voltage, 3 the ADC
    int point = 0; // 1 to 4
    double nominal = 0.0;
    double measured = 0.0;
    std::uint16_t code = 0;
    bool stored = false;
    std::string whySkipped;
    std::string module; // the module's name (serial, else resource) in use
    // Stored, then put back: the calibration that took it was stopped.
    bool withdrawn = false;
    double withdrawnAt = 0.0;

    // The point's value is in the module's record now.
    bool inEffect() const { return stored && !withdrawn; }
};

struct FlashEvent {
    int sequence = 0;
    double at = 0.0;
    bool written = false;
    long status = 0;
    std::string module; // the module's name (serial, else resource) in use
};

// The reference meter as the lab's settings know it.
struct ReferenceMeter {
    std::string model, serial, certificate, calibrated, due;
    std::string calibration; // "valid", "overdue", "unknown"
    std::string accuracy;    // where its accuracy figures come from, and the interval
    // Why no statement of conformity is made on its readings (its
    // calibration lapsed, or older than its figures cover); empty: one is.
    std::string noStatement;
};

// Who issues the report, for whom and how: from the lab's settings and the
// operator; empty where not given.
struct Certificate {
    bool labSettings = false; // a lab settings file was read
    std::string laboratory, address, accreditation, customer, approvedBy;
    uncertainty::Rule rule = uncertainty::Rule::Simple;
    // The document conformity is stated against; empty where the lab names none.
    std::string specificationName, specificationRevision;
    std::string operatorName, temperature, humidity;
    ReferenceMeter meter;
    bool conditionsAsked = false; // the operator was asked for the three above
    // What of the lab's settings file could not be used, as the file's reader tells it.
    std::vector<std::string> settingsProblems;
    // The results database on another machine reached without its
    // certificate verified: the sslmode that allowed it; empty otherwise.
    std::string databaseTls;
};

struct Job {
    std::string startedOn; // wall-clock date and time of the program's start
    ModuleIdentity module; // the first module and multimeter of the run
    MeterIdentity meter;
    std::string pointsFile; // the file read, or what stood in for it
    Limits limits;
    std::string protocolFile;
    std::vector<Series> series;
    std::vector<CalibrationEvent> calibrations;
    std::vector<FlashEvent> flashes;

    // Any series row, calibration point or flash write at all.
    bool hasResults() const;
    Certificate certificate;
};

// Told of every change as it happens; a results file writes from here.
class JournalListener {
public:
    virtual ~JournalListener() = default;
    virtual void seriesBegan(const Job &, const Series &) {}
    virtual void rowAdded(const Job &, const Series &, const Row &) {}
    virtual void seriesEnded(const Job &, const Series &) {}
    virtual void calibrationAdded(const Job &, const CalibrationEvent &) {}
    virtual void flashAdded(const Job &, const FlashEvent &) {}
    // Points from index first on were put back (each now marked withdrawn).
    virtual void calibrationsWithdrawn(const Job &, std::size_t first) { (void)first; }
};

class Journal {
public:
    const Job &job() const { return job_; }
    Job &header() { return job_; } // identity, limits, files: set where they become known

    // Seconds on the program's clock; 0 until one is given.
    void setClock(std::function<double()> now) { now_ = std::move(now); }
    // The instruments in use from now on; series that begin take them, and
    // the first of each run is the job's.
    void moduleInUse(const ModuleIdentity &module);
    void meterInUse(const MeterIdentity &meter);
    // Asked as a series begins and as a calibration point comes, to say
    // (by the two calls above) which instruments are in use.
    void setInstrumentWitness(std::function<void()> witness) { witness_ = std::move(witness); }
    void addListener(JournalListener *listener);
    void removeListener(JournalListener *listener);

    // Ends an open series (a manual one as complete) and begins another;
    // plannedSteps: how many steps its list holds (0: no list).
    void beginSeries(Quantity quantity, Origin origin, int plannedSteps = 0);
    // A result; with no open series of this quantity a manual one begins.
    void addRow(Quantity quantity, const Row &row);
    void endSeries(SeriesEnd end, const std::string &where = {});
    // The series rows go to now, if one is open.
    const Series *openSeries() const;

    void addCalibration(CalibrationEvent event);
    // The points stored from index first on are no longer in effect: the
    // calibration that took them did not finish and put the record back.
    void withdrawCalibrations(std::size_t first);
    void addFlash(bool written, long status);

    // A fresh job (tests; the program has one per run).
    void clear();

private:
    Series *open();
    template <class Call> void tell(Call call)
    {
        for (JournalListener *listener : listeners_)
            call(*listener);
    }
    double now() const { return now_ ? now_() : 0.0; }

    void adjusted();

    Job job_;
    ModuleIdentity module_;
    MeterIdentity meter_;
    int sequence_ = 0;
    std::function<double()> now_;
    std::function<void()> witness_;
    std::vector<JournalListener *> listeners_;
};

// The program's one journal.
Journal &journal();

// Names used by the results file and the report.
const char *quantityName(Quantity quantity);                 // "voltage", "current"
const char *unitOf(Quantity quantity);                       // "V", "mA"
const char *verdictName(Verdict verdict);                    // "pass", "fail", "not measured"
const char *endName(SeriesEnd end);                          // "open", "complete", "stopped", "failed"
const char *originName(Origin origin);                       // "manual", "automatic"
const char *calibrationOriginName(CalibrationOrigin origin); // "automatic", "entered"
// A count with its noun in the Russian form that fits it: 1 строка,
// 2 строки, 5 строк (11 to 14 take the last).
std::string counted(int n, const char *one, const char *few, const char *many);
// "series pass", "series fail", "series incomplete", "series empty"
const char *seriesVerdictName(SeriesVerdict verdict);

} // namespace results
