/*
 * Turns one series into plain curves to draw. One pass over the rows groups the readings by
 * channel and gathers the failed ones; each channel then becomes a curve of error over set value.
 * The limit follows as a mirrored pair of lines, and the failed points come last as a curve of
 * their own. A series without rows gives a chart with titles and no curves.
 */
#include "panel/results/chart.h"

#include <algorithm>
#include <limits>
#include <map>

namespace results {

namespace {

// Sixteen channels told apart on screen and on paper: eight colours of a
// qualitative palette far from each other (no red, which marks results out
// of tolerance; none too pale for white paper), solid lines for channels 1
// to 8 and dashed ones for 9 to 16.
constexpr int channelColours[8] = {
    0x0072B2, 0xE69F00, 0x009E73, 0x6A3D9A, 0x56B4E9, 0x8C564B, 0xCC79A7, 0x404040,
};
constexpr int limitColour = 0xC00000;
constexpr int outColour = 0xFF0000;

std::string unitText(Quantity quantity) { return quantity == Quantity::Voltage ? "В" : "мА"; }

// A limit that changes with the set value is drawn as steps halfway
// between the points on either side.
void addLimitLines(const Series &series, Chart &chart)
{
    // Sorted by set value, one limit for each; where rows repeat a set value, the last row's limit
    // stands. Rows without a reading count here too.
    std::map<double, double> limitAt;
    for (const Row &row : series.rows)
        limitAt[row.setValue] = row.limit;
    if (limitAt.empty())
        return;
    Curve upper{Curve::Kind::Limit, "± допуск", limitColour, false, false, {}, {}, {}};
    auto previous = limitAt.begin();
    upper.x.push_back(previous->first);
    upper.y.push_back(previous->second);
    for (auto it = std::next(limitAt.begin()); it != limitAt.end(); previous = it++) {
        if (it->second != previous->second) {
            // With limit 1 at set value 1 and limit 3 at set value 2, both 1 and 3 are put at 1.5,
            // which draws a vertical step.
            const double middle = (previous->first + it->first) / 2;
            upper.x.insert(upper.x.end(), {middle, middle});
            upper.y.insert(upper.y.end(), {previous->second, it->second});
        }
        upper.x.push_back(it->first);
        upper.y.push_back(it->second);
    }
    // The copy must be taken before upper is moved away; its name is cleared so that the pair has
    // one legend entry.
    Curve lower = upper;
    lower.name.clear();
    for (double &y : lower.y)
        y = -y;
    chart.curves.push_back(std::move(upper));
    chart.curves.push_back(std::move(lower));
}

} // namespace

std::string seriesTitle(const Series &series)
{
    return "Серия " + std::to_string(series.number) + ": " +
        (series.quantity == Quantity::Voltage ? "напряжение" : "ток") + ", " +
        (series.origin == Origin::Automatic ? "автоматическая" : "ручная");
}

Chart chartOf(const Series &series)
{
    Chart chart;
    chart.title = seriesTitle(series);
    chart.xName = "заданное значение, " + unitText(series.quantity);
    chart.yName = "погрешность, " + unitText(series.quantity);

    // Holds pointers into series.rows, which stays unchanged throughout; the map's order gives the
    // channel order.
    std::map<int, std::vector<const Row *>> byChannel;
    Curve out{Curve::Kind::OutOfTolerance, "", outColour, false, false, {}, {}, {}};
    for (const Row &row : series.rows) {
        if (!row.measured)
            continue;
        byChannel[row.channel].push_back(&row);
        if (row.verdict == Verdict::Fail) {
            out.x.push_back(row.setValue);
            out.y.push_back(row.error);
        }
    }
    for (auto &[channel, rows] : byChannel) {
        // Stable, so repeated readings at one set value keep the order they were taken in.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row *a, const Row *b) { return a->setValue < b->setValue; });
        Curve curve;
        // Keeps the index within 0 to 15 for whatever channel number comes: 9 gives 8 (first
        // colour, dashed), 17 gives 0 again, and 0 gives 15.
        const int index = ((channel - 1) % 16 + 16) % 16;
        curve.color = channelColours[index % 8];
        curve.dashed = index >= 8;
        curve.emphasised =
            std::any_of(rows.begin(), rows.end(), [](const Row *r) { return r->verdict == Verdict::Fail; });
        curve.name = "канал " + std::to_string(channel) + (curve.emphasised ? " — не норма" : "");
        for (const Row *row : rows) {
            curve.x.push_back(row->setValue);
            curve.y.push_back(row->error);
            curve.expanded.push_back(row->expanded.value_or(std::numeric_limits<double>::quiet_NaN()));
        }
        if (std::none_of(rows.begin(), rows.end(), [](const Row *r) { return r->expanded.has_value(); }))
            curve.expanded.clear();
        chart.curves.push_back(std::move(curve));
    }
    addLimitLines(series, chart);
    if (!out.x.empty()) {
        out.name = "вне допуска";
        chart.curves.push_back(std::move(out));
    }
    return chart;
}

} // namespace results
