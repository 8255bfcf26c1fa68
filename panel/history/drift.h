// Drift of a module from one job to the next: each channel and set value
// measured as left in the earlier job and as found in the later one. Plain
// data and arithmetic; the rows come from whoever holds them.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "panel/history/history.h"
#include "panel/results/chart.h"

namespace history {

// A row of a series as the drift needs it; error is none where no reading was taken.
struct RowMark {
    int channel = 0;
    double setValue = 0.0;
    std::optional<double> error;
    double limit = 0.0;
    std::optional<double> expanded = std::nullopt; // U (k = 2) of the error, where it was evaluated
};
// The rows of series number of a job.
using RowsOf = std::function<std::vector<RowMark>(const JobEntry &job, int seriesNumber)>;

// Points measured in both, by channel then set value; of a point measured
// more than once in a series, its last reading.
std::vector<DriftPoint> driftPoints(const std::vector<RowMark> &previousLeft, const std::vector<RowMark> &thisFound);

// From previous (null: there is none) to current.
DriftStep stepTo(const JobEntry *previous, const JobEntry &current, Quantity quantity, const RowsOf &rowsOf);

// Every step of a quantity through the jobs of one module, oldest first:
// each job that measured or adjusted the quantity against the last one
// before it that did. The first such job has no step.
std::vector<DriftStep> stepsOf(const std::vector<JobEntry> &jobs, Quantity quantity, const RowsOf &rowsOf);

// The drift of one channel, step by step: x the set value, a curve per step
// with points at this channel, and the ± limit.
results::Chart driftChart(const std::vector<DriftStep> &steps, Quantity quantity, int channel);
// "2026-12-15 → 2027-12-10"; of two jobs of one day "2026-12-15 08:14 → 10:30"
std::string stepName(const DriftStep &step);
// "2026-12-15 08:14" of "2026-12-15T08:14:31"
std::string shortDate(const std::string &startedOn);

} // namespace history
