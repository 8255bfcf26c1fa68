// A reference multimeter's accuracy: ±(fraction of reading + fraction of
// range) per function, range and calibration interval, the digits it shows
// at an integration time, and any noise it adds there. Built in for the two
// meters whose specifications are published; a lab may give any meter its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uncertainty {

enum class Function { DcVoltage, DcCurrent };
// Time since the meter's calibration that a set of figures covers.
enum class Interval { Hours24, Days90, Year1, Years2 };

struct Figures {
    double ofReading = 0.0, ofRange = 0.0; // fractions
};

struct RangeAccuracy {
    Function function = Function::DcVoltage;
    double range = 0.0; // V or A
    // Fractions (0.0035 % is 35e-6), for 90 days and for a year since calibration.
    double ofReading90 = 0.0, ofRange90 = 0.0;
    double ofReading1y = 0.0, ofRange1y = 0.0;
    // Where the lab gives them: within a day, and up to two years.
    std::optional<Figures> hours24, years2;

    // The figures for this interval; none where the table gives none.
    std::optional<Figures> figures(Interval interval) const;
};

// From this integration time (power-line cycles) up: the digits shown and the
// noise added to the accuracy (fraction of range).
struct Integration {
    double fromNplc = 0.0;
    double digits = 6.5;
    double noiseOfRange = 0.0;
};

struct AccuracyTable {
    std::string model;  // "HP E1412A"
    std::string source; // the document and the table the figures come from
    double overrange = 1.2;
    std::vector<RangeAccuracy> ranges;
    std::vector<Integration> integrations; // by fromNplc, highest first

    // The entry of exactly this range; null when the table has none.
    const RangeAccuracy *find(Function function, double range) const;
    // The range an autoranging meter settles on for this reading: the
    // smallest that holds it with overrange; null when none does.
    const RangeAccuracy *autoRange(Function function, double reading) const;
    // What the meter does at this integration time: the first entry at or
    // below it; a table without entries shows 6½ digits and adds nothing.
    Integration at(double nplc) const;
    // Whether any range has figures for this interval.
    bool offers(Interval interval) const;
};

// "hpe1412", "hp3458a": the driver family; null for any other.
const AccuracyTable *builtInTable(std::string_view family);

// "24 часа", "90 дней", "1 год", "2 года".
const char *intervalText(Interval interval);
// The days an interval covers since the calibration.
int intervalDays(Interval interval);
// The shortest interval the table offers that covers this many days since
// the calibration; none when even its longest does not.
std::optional<Interval> intervalCovering(const AccuracyTable &table, long days);

} // namespace uncertainty
