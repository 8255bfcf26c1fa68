// The uncertainty of one reading of a reference multimeter: its accuracy
// (a rectangular distribution over ± the specified error), its resolution
// (rectangular over ± half a digit) and, where repeated readings were taken,
// their scatter; combined by root sum of squares and expanded with k = 2.
#pragma once

#include <optional>

#include "panel/uncertainty/accuracy_table.h"

namespace uncertainty {

constexpr double coverageFactor = 2.0;

// How the reading was taken: as the multimeter layer set the meter.
struct Setting {
    Function function = Function::DcVoltage;
    bool autoRange = false;
    double range = 0.0; // V or A; with autoRange the range the meter was last given
    double nplc = 0.0;
};

// Repeated readings of one point: how many and their standard deviation.
struct Scatter {
    int readings = 1;
    double deviation = 0.0;
};

// Standard uncertainties, in the reading's unit (V or A).
struct Budget {
    double range = 0.0;    // the range the reading was made on
    double accuracy = 0.0; // specified error / √3
    double resolution = 0.0;
    double noise = 0.0; // scatter / √n; 0 for a single reading
    double combined = 0.0;
    double expanded = 0.0; // k · combined
};

// Nothing when the table has no entry for the range used.
std::optional<Budget> budgetOf(const AccuracyTable &table, Interval interval, const Setting &setting, double reading,
                               const Scatter &scatter = {});

} // namespace uncertainty
