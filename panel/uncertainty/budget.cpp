#include "panel/uncertainty/budget.h"

#include <cmath>

namespace uncertainty {

std::optional<Budget> budgetOf(const AccuracyTable &table, Interval interval, const Setting &setting, double reading,
                               const Scatter &scatter)
{
    const RangeAccuracy *entry =
        setting.autoRange ? table.autoRange(setting.function, reading) : table.find(setting.function, setting.range);
    if (!entry || !std::isfinite(reading))
        return std::nullopt;
    const std::optional<Figures> figures = entry->figures(interval);
    if (!figures)
        return std::nullopt;
    const Integration integration = table.at(setting.nplc);
    const double ofReading = figures->ofReading;
    const double ofRange = figures->ofRange;
    const double halfWidth = ofReading * std::fabs(reading) + (ofRange + integration.noiseOfRange) * entry->range;
    // n½ digits: the last digit is 10^-(n-½) of the range.
    const double digit = entry->range * std::pow(10.0, -(integration.digits - 0.5));

    Budget b;
    b.range = entry->range;
    b.accuracy = halfWidth / std::sqrt(3.0);
    b.resolution = digit / 2.0 / std::sqrt(3.0);
    if (scatter.readings > 1)
        b.noise = scatter.deviation / std::sqrt(static_cast<double>(scatter.readings));
    b.combined = std::sqrt(b.accuracy * b.accuracy + b.resolution * b.resolution + b.noise * b.noise);
    b.expanded = coverageFactor * b.combined;
    return b;
}

} // namespace uncertainty
