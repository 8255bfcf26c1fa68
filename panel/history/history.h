// A module's history as plain data: its jobs with the state it was found and
// left in, and the drift from one job's as-left to the next job's as-found.
// Read from the results database (history_read.h); shown on the terminal,
// in the history window and in the report, none of which needs the database.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "panel/results/journal.h"

namespace history {

using results::Quantity;

// The two states of one quantity in a job: the verdicts of the series that
// tell them ("series pass", "series fail", "series incomplete"), and their
// numbers; empty and 0 where the job has no such series.
struct QuantityStates {
    std::string asFound, asLeft;
    int asFoundSeries = 0, asLeftSeries = 0;
};

// One module in one job; a job that held two modules is two entries.
struct JobEntry {
    std::string jobId;
    std::string startedOn; // as stored: YYYY-MM-DDTHH:MM:SS, local time of the bench
    std::string bench, operatorName, reportNumber;
    std::string module;      // serial number, else VISA resource
    bool calibrated = false; // a calibration point of this module stored in the job stayed in effect
    QuantityStates voltage, current;

    const QuantityStates &of(Quantity quantity) const { return quantity == Quantity::Voltage ? voltage : current; }
    QuantityStates &of(Quantity quantity) { return quantity == Quantity::Voltage ? voltage : current; }
    // Whether the job says anything of the quantity's state: it measured it,
    // or adjusted the module. A job that did neither leaves the state as it was.
    bool touched(Quantity quantity) const
    {
        return calibrated || of(quantity).asFoundSeries > 0 || of(quantity).asLeftSeries > 0;
    }
};

// One channel and set value measured as left in the earlier job and as found
// in the later one. drift = thisFound - previousLeft; limit: the later one's.
struct DriftPoint {
    int channel = 0;
    double setValue = 0.0;
    double previousLeft = 0.0, thisFound = 0.0, drift = 0.0, limit = 0.0;
    // U (k = 2) of the drift: the two results' U added in quadrature; none
    // unless both are known.
    std::optional<double> expanded = std::nullopt;
};

// Why two jobs give no drift.
enum class NoStep {
    None,           // the points hold it
    NoAsFound,      // the later job adjusted the module without measuring it first
    NoAsLeft,       // the earlier job adjusted the module and did not measure it after
    NoCommonPoints, // no channel and set value measured in both
    NoPreviousJob,  // no earlier job measured or adjusted the quantity
};
// The operator's words for it; "" for None.
std::string noStepText(NoStep why);

// One step of a quantity: from the earlier job (previous) to the later one.
struct DriftStep {
    Quantity quantity = Quantity::Voltage;
    JobEntry previous, current; // previous is empty for NoPreviousJob
    NoStep noStep = NoStep::None;
    std::vector<DriftPoint> points; // by channel, then set value
};

// What the report says since the module's previous calibration.
struct SinceLast {
    std::string module;
    std::string unavailable;      // why the results database could not be read; nothing else holds then
    bool withoutSerial = false;   // the module's serial is not known: no job is compared with this one
    bool firstJob = false;        // the database holds no earlier job of the module
    std::vector<DriftStep> steps; // one per quantity the job measured or adjusted: voltage first
};

} // namespace history
