// What a chart of one series shows: the error of every channel against the
// set value, the ± limit, and the results out of tolerance. Plain data; the
// window and the report draw it.
#pragma once

#include <string>
#include <vector>

#include "panel/results/journal.h"

namespace results {

struct Curve {
    enum class Kind { Channel, Limit, OutOfTolerance };
    Kind kind = Kind::Channel;
    std::string name;        // empty: not in the legend
    int color = 0;           // 0xRRGGBB
    bool emphasised = false; // a channel with a result out of tolerance
    bool dashed = false;     // channels 9 to 16: the colours of 1 to 8, dashed
    std::vector<double> x, y;
    // A channel's expanded uncertainty U at each point, parallel to y, drawn
    // as an error bar ±U; NaN where the row has none. Empty where no point has.
    std::vector<double> expanded;
};

struct Chart {
    std::string title;
    std::string xName, yName;
    std::vector<Curve> curves;
};

// Channels in channel order, then the limit lines, then the crosses.
Chart chartOf(const Series &series);
// "Серия 2: напряжение, автоматическая" and the like.
std::string seriesTitle(const Series &series);

} // namespace results
