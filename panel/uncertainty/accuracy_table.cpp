#include "panel/uncertainty/accuracy_table.h"

#include <cmath>

namespace uncertainty {

namespace {

constexpr double percent = 0.01;
constexpr double ppm = 1e-6;

// Two ranges are the same when they agree to a part in a million: ranges come
// from the meter's settings and from text, never from arithmetic.
bool sameRange(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::fabs(b); }

RangeAccuracy inPercent(Function f, double range, double reading90, double range90, double reading1y, double range1y)
{
    return {f, range, reading90 * percent, range90 * percent, reading1y * percent, range1y * percent, {}, {}};
}

RangeAccuracy inPpm(Function f, double range, double reading90, double range90, double reading1y, double range1y)
{
    return {f, range, reading90 * ppm, range90 * ppm, reading1y * ppm, range1y * ppm, {}, {}};
}

// HP E1312A/E1412A Multimeter User's Manual, Appendix A "Specifications",
// "DC Characteristics": Accuracy ±(% of reading + % of range), 1-hour warm-up,
// 6.5 digits, 23 °C ± 5 °C (90 day, 1 year); and "Operating Characteristics"
// (digits and additional noise error per integration time).
AccuracyTable e1412()
{
    using F = Function;
    AccuracyTable t;
    t.model = "HP E1412A";
    t.source = "HP E1312A/E1412A Multimeter User's Manual, Appendix A, DC Characteristics";
    t.ranges = {
        inPercent(F::DcVoltage, 0.1, 0.0040, 0.0035, 0.0050, 0.0035),
        inPercent(F::DcVoltage, 1.0, 0.0030, 0.0007, 0.0040, 0.0007),
        inPercent(F::DcVoltage, 10.0, 0.0020, 0.0005, 0.0035, 0.0005),
        inPercent(F::DcVoltage, 100.0, 0.0035, 0.0006, 0.0045, 0.0006),
        inPercent(F::DcVoltage, 300.0, 0.0035, 0.0030, 0.0045, 0.0030),
        inPercent(F::DcCurrent, 0.01, 0.030, 0.020, 0.050, 0.020),
        inPercent(F::DcCurrent, 0.1, 0.030, 0.005, 0.050, 0.005),
        inPercent(F::DcCurrent, 1.0, 0.080, 0.010, 0.100, 0.010),
        inPercent(F::DcCurrent, 3.0, 0.120, 0.020, 0.120, 0.020),
    };
    t.integrations = {{10.0, 6.5, 0.0}, {0.2, 5.5, 0.001 * percent}, {0.0, 4.5, 0.01 * percent}};
    return t;
}

// HP 3458A Multimeter, Technical Data / User's Guide, Appendix A
// "Specifications": DC Voltage accuracy [ppm of reading + ppm of range]
// (standard reference, not option 002) and DC Current accuracy, 90 day and
// 1 year, NPLC 100, within 24 h and ± 1 °C of the last ACAL.
AccuracyTable hp3458()
{
    using F = Function;
    AccuracyTable t;
    t.model = "HP 3458A";
    t.source = "HP 3458A Multimeter User's Guide, Appendix A, DC Voltage and DC Current accuracy";
    t.ranges = {
        inPpm(F::DcVoltage, 0.1, 5.0, 3.0, 9.0, 3.0),     inPpm(F::DcVoltage, 1.0, 4.6, 0.3, 8.0, 0.3),
        inPpm(F::DcVoltage, 10.0, 4.1, 0.05, 8.0, 0.05),  inPpm(F::DcVoltage, 100.0, 6.0, 0.3, 10.0, 0.3),
        inPpm(F::DcVoltage, 1000.0, 6.0, 0.1, 10.0, 0.1), inPpm(F::DcCurrent, 1e-4, 15.0, 8.0, 20.0, 8.0),
        inPpm(F::DcCurrent, 1e-3, 15.0, 5.0, 20.0, 5.0),  inPpm(F::DcCurrent, 1e-2, 15.0, 5.0, 20.0, 5.0),
        inPpm(F::DcCurrent, 1e-1, 30.0, 5.0, 35.0, 5.0),  inPpm(F::DcCurrent, 1.0, 100.0, 10.0, 110.0, 10.0),
    };
    t.integrations = {{100.0, 8.5, 0.0}, {10.0, 7.5, 0.0}, {1.0, 6.5, 0.0}, {0.0, 5.5, 0.0}};
    return t;
}

} // namespace

const RangeAccuracy *AccuracyTable::find(Function function, double range) const
{
    for (const RangeAccuracy &r : ranges)
        if (r.function == function && sameRange(r.range, range))
            return &r;
    return nullptr;
}

const RangeAccuracy *AccuracyTable::autoRange(Function function, double reading) const
{
    const RangeAccuracy *best = nullptr;
    for (const RangeAccuracy &r : ranges)
        if (r.function == function && std::fabs(reading) <= r.range * overrange && (!best || r.range < best->range))
            best = &r;
    return best;
}

Integration AccuracyTable::at(double nplc) const
{
    for (const Integration &i : integrations)
        if (nplc >= i.fromNplc)
            return i;
    return integrations.empty() ? Integration{} : integrations.back();
}

const AccuracyTable *builtInTable(std::string_view family)
{
    static const AccuracyTable hpe1412 = e1412();
    static const AccuracyTable hp3458a = hp3458();
    if (family == "hpe1412")
        return &hpe1412;
    if (family == "hp3458a")
        return &hp3458a;
    return nullptr;
}

std::optional<Figures> RangeAccuracy::figures(Interval interval) const
{
    switch (interval) {
    case Interval::Hours24: return hours24;
    case Interval::Days90: return Figures{ofReading90, ofRange90};
    case Interval::Year1: return Figures{ofReading1y, ofRange1y};
    case Interval::Years2: return years2;
    }
    return std::nullopt;
}

bool AccuracyTable::offers(Interval interval) const
{
    for (const RangeAccuracy &r : ranges)
        if (r.figures(interval))
            return true;
    return false;
}

const char *intervalText(Interval interval)
{
    switch (interval) {
    case Interval::Hours24: return "24 часа";
    case Interval::Days90: return "90 дней";
    case Interval::Year1: return "1 год";
    case Interval::Years2: return "2 года";
    }
    return "";
}

int intervalDays(Interval interval)
{
    switch (interval) {
    case Interval::Hours24: return 1;
    case Interval::Days90: return 90;
    case Interval::Year1: return 365;
    case Interval::Years2: return 730;
    }
    return 0;
}

std::optional<Interval> intervalCovering(const AccuracyTable &table, long days)
{
    for (const Interval interval : {Interval::Hours24, Interval::Days90, Interval::Year1, Interval::Years2})
        if (days <= intervalDays(interval) && table.offers(interval))
            return interval;
    return std::nullopt;
}

} // namespace uncertainty
