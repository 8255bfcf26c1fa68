// Which series of a job tell the state a module was found in and the state
// it was left in, one quantity at a time, as the report compares them: as
// found, the last series with rows before the module's first calibration
// point in effect (stored, and not put back by a calibration that was
// stopped); as left, the last with rows after its last one. A job with none
// has one state: its last series with rows is both.
#pragma once

#include <string>
#include <vector>

#include "panel/history/history.h"

namespace history {

// A series of the module in a job, as far as the choice needs it.
struct SeriesMark {
    int number = 0;
    int sequence = 0; // place among the job's events
    Quantity quantity = Quantity::Voltage;
    bool hasRows = false;
};

// Sequences of the module's first and last calibration points in effect in
// the job; 0 when there is none.
struct Adjustment {
    int first = 0, last = 0;
    bool any() const { return first > 0; }
    void add(int sequence);
};

struct Chosen {
    int asFound = 0, asLeft = 0; // series numbers; 0: none
};

Chosen choose(const std::vector<SeriesMark> &series, Quantity quantity, const Adjustment &adjustment);

// The series of module in a job of the journal, and its calibration points in effect.
std::vector<SeriesMark> marksOf(const results::Job &job, const std::string &module);
Adjustment adjustmentOf(const results::Job &job, const std::string &module);

} // namespace history
