/*
 * Pairs the errors of two jobs by channel and rounded set value, subtracts the earlier from the
 * later, and turns the differences into steps and chart curves. stepsOf walks the jobs and hands
 * neighbouring ones to stepTo, which fetches both series through the caller's rowsOf and has
 * driftPoints match them; driftChart then draws the finished steps. Nothing is kept between calls,
 * so the order of the jobs and steps passed in decides what counts as earlier and which limit is
 * the latest.
 */
#include "panel/history/drift.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace history {

namespace {

// Set values come from one points file, but a value typed in by hand may
// differ in its last bits: a microvolt or microampere apart is the same point.
long long pointKey(double setValue) { return std::llround(setValue * 1e6); }

using Measured = std::map<std::pair<int, long long>, const RowMark *>;

// The map points into rows, so rows must outlive it and stay unchanged; a temporary vector would
// leave the pointers dangling. A row without an error is passed over and so cannot displace an
// earlier reading of the same point.
Measured measured(const std::vector<RowMark> &rows)
{
    Measured found;
    for (const RowMark &row : rows)
        if (row.error)
            found[{row.channel, pointKey(row.setValue)}] = &row;
    return found;
}

// Eight colours far apart, no red (the limit's); a ninth step reuses the first.
constexpr int stepColours[8] = {0x0072B2, 0xE69F00, 0x009E73, 0x6A3D9A, 0x56B4E9, 0x8C564B, 0xCC79A7, 0x404040};
constexpr int limitColour = 0xC00000;

std::string unitText(Quantity quantity) { return quantity == Quantity::Voltage ? "В" : "мА"; }

} // namespace

std::string noStepText(NoStep why)
{
    switch (why) {
    case NoStep::None: return "";
    case NoStep::NoAsFound: return "в этой работе модуль откалиброван без поверки до калибровки";
    case NoStep::NoAsLeft: return "в предыдущей работе модуль откалиброван без поверки после калибровки";
    case NoStep::NoCommonPoints: return "нет точек, измеренных в обеих работах";
    case NoStep::NoPreviousJob: return "прежде эта величина на модуле не поверялась";
    }
    return "";
}

std::vector<DriftPoint> driftPoints(const std::vector<RowMark> &previousLeft, const std::vector<RowMark> &thisFound)
{
    const Measured before = measured(previousLeft);
    std::vector<DriftPoint> points;
    for (const auto &[key, now] : measured(thisFound)) {
        const auto then = before.find(key);
        if (then == before.end())
            continue;
        const double left = *then->second->error;
        std::optional<double> expanded;
        // Independent uncertainties add as the root of the sum of squares: 0.3 and 0.4 give 0.5,
        // not 0.7.
        if (then->second->expanded && now->expanded)
            expanded = std::hypot(*then->second->expanded, *now->expanded);
        // Set value and limit are the later job's. An error left at 0.2 and found at -0.1 is a
        // drift of -0.3: the sign tells the direction.
        points.push_back({now->channel, now->setValue, left, *now->error, *now->error - left, now->limit, expanded});
    }
    std::sort(points.begin(), points.end(), [](const DriftPoint &a, const DriftPoint &b) {
        return a.channel != b.channel ? a.channel < b.channel : a.setValue < b.setValue;
    });
    return points;
}

DriftStep stepTo(const JobEntry *previous, const JobEntry &current, Quantity quantity, const RowsOf &rowsOf)
{
    DriftStep step;
    step.quantity = quantity;
    step.current = current;
    if (!previous) {
        step.noStep = NoStep::NoPreviousJob;
        return step;
    }
    step.previous = *previous;
    const int found = current.of(quantity).asFoundSeries;
    const int left = previous->of(quantity).asLeftSeries;
    // Series number 0 means the job has no such series, and rowsOf is not asked for it. The later
    // job is looked at first, so when both series are missing the reason given is NoAsFound.
    if (found == 0)
        step.noStep = NoStep::NoAsFound;
    else if (left == 0)
        step.noStep = NoStep::NoAsLeft;
    else {
        step.points = driftPoints(rowsOf(*previous, left), rowsOf(current, found));
        if (step.points.empty())
            step.noStep = NoStep::NoCommonPoints;
    }
    return step;
}

std::vector<DriftStep> stepsOf(const std::vector<JobEntry> &jobs, Quantity quantity, const RowsOf &rowsOf)
{
    std::vector<DriftStep> steps;
    // Points into jobs only during the walk; each step copies both entries, so the steps may
    // outlive jobs.
    const JobEntry *previous = nullptr;
    for (const JobEntry &job : jobs) {
        if (!job.touched(quantity))
            continue;
        if (previous)
            steps.push_back(stepTo(previous, job, quantity, rowsOf));
        // A job that only adjusted the module becomes the previous one too, since a comparison
        // across it would count the adjustment as drift. With A measured, B only adjusted and C
        // measured, the steps are A to B (NoAsFound) and B to C (NoAsLeft), never A to C.
        previous = &job;
    }
    return steps;
}

std::string shortDate(const std::string &startedOn)
{
    std::string text = startedOn.substr(0, 16);
    // Sixteen characters keep the time to the minute; the size check lets a bare date or an empty
    // text through unchanged.
    if (text.size() > 10 && text[10] == 'T')
        text[10] = ' ';
    return text;
}

std::string stepName(const DriftStep &step)
{
    // Jobs a year apart are told by their dates; jobs of one day by their times.
    const std::string from = shortDate(step.previous.startedOn), to = shortDate(step.current.startedOn);
    if (from.substr(0, 10) != to.substr(0, 10))
        return from.substr(0, 10) + " → " + to.substr(0, 10);
    // Position 11 is where the time starts, after the date and the space. The min keeps substr
    // from throwing when the text is shorter than that.
    return from + " → " + to.substr(std::min<std::size_t>(11, to.size()));
}

results::Chart driftChart(const std::vector<DriftStep> &steps, Quantity quantity, int channel)
{
    results::Chart chart;
    chart.title =
        "Дрейф канала " + std::to_string(channel) + ": " + (quantity == Quantity::Voltage ? "напряжение" : "ток");
    chart.xName = "заданное значение, " + unitText(quantity);
    chart.yName = "дрейф, " + unitText(quantity);
    std::map<double, double> limitAt; // the latest step's limit at each set value
    std::size_t drawn = 0;
    for (const DriftStep &step : steps) {
        if (step.quantity != quantity)
            continue;
        results::Curve curve;
        curve.name = stepName(step);
        curve.color = stepColours[drawn % 8];
        // Steps 1 to 8 are solid and 9 to 16 dashed, so a colour used again still looks different;
        // from the 17th the pattern repeats.
        curve.dashed = drawn % 16 >= 8;
        for (const DriftPoint &p : step.points) {
            if (p.channel != channel)
                continue;
            curve.x.push_back(p.setValue);
            curve.y.push_back(p.drift);
            // Later steps overwrite earlier ones, so the steps must come oldest first for the
            // latest limit to stand.
            limitAt[p.setValue] = p.limit;
            // One point beyond its limit marks the whole curve; a drift equal to the limit does
            // not.
            curve.emphasised = curve.emphasised || std::abs(p.drift) > p.limit;
        }
        // A step without points at this channel uses up no colour, because drawn counts only the
        // curves added.
        if (curve.x.empty())
            continue;
        if (curve.emphasised)
            curve.name += " — дрейф больше допуска";
        chart.curves.push_back(std::move(curve));
        ++drawn;
    }
    if (limitAt.empty())
        return chart;
    // A limit that changes with the set value steps halfway between the points.
    results::Curve upper;
    upper.kind = results::Curve::Kind::Limit;
    upper.name = "± допуск";
    upper.color = limitColour;
    auto previous = limitAt.end();
    // The end iterator stands for "no point before this one"; it++ then leaves previous on the
    // entry just handled. Limits of 1 at 10 and 2 at 20 give (10, 1), (15, 1), (15, 2), (20, 2): a
    // vertical edge at 15.
    for (auto it = limitAt.begin(); it != limitAt.end(); previous = it++) {
        if (previous != limitAt.end() && it->second != previous->second) {
            const double middle = (previous->first + it->first) / 2;
            upper.x.insert(upper.x.end(), {middle, middle});
            upper.y.insert(upper.y.end(), {previous->second, it->second});
        }
        upper.x.push_back(it->first);
        upper.y.push_back(it->second);
    }
    // Copied before upper is moved into the chart. The name is cleared because the upper curve's
    // already covers both signs.
    results::Curve lower = upper;
    lower.name.clear();
    for (double &y : lower.y)
        y = -y;
    chart.curves.push_back(std::move(upper));
    chart.curves.push_back(std::move(lower));
    return chart;
}

} // namespace history
