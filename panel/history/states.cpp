/*
 * Picks the series that show a module as found and as left for one quantity. marksOf and
 * adjustmentOf reduce a journal job to marks and a range of calibration sequences, and choose()
 * sets the one against the other.
 */
#include "panel/history/states.h"

#include <algorithm>

namespace history {

void Adjustment::add(int sequence)
{
    // 0 stands for none, so a plain minimum would stay at 0.
    first = first == 0 ? sequence : std::min(first, sequence);
    last = std::max(last, sequence);
}

Chosen choose(const std::vector<SeriesMark> &series, Quantity quantity, const Adjustment &adjustment)
{
    // In the order they began, so the last one seen is the last one run.
    std::vector<const SeriesMark *> ordered;
    for (const SeriesMark &s : series)
        if (s.quantity == quantity && s.hasRows)
            ordered.push_back(&s);
    std::sort(ordered.begin(), ordered.end(),
              [](const SeriesMark *a, const SeriesMark *b) { return a->sequence < b->sequence; });
    Chosen chosen;
    // With series at 2, 5 and 9 and points from 4 to 7, 2 is as found and 9 as left; 5 lies
    // between the points and is neither.
    for (const SeriesMark *s : ordered) {
        if (!adjustment.any()) {
            chosen.asFound = chosen.asLeft = s->number;
        } else if (s->sequence < adjustment.first) {
            chosen.asFound = s->number;
        } else if (s->sequence > adjustment.last) {
            chosen.asLeft = s->number;
        }
    }
    return chosen;
}

std::vector<SeriesMark> marksOf(const results::Job &job, const std::string &module)
{
    std::vector<SeriesMark> marks;
    for (const results::Series &s : job.series)
        if (s.module.name() == module)
            marks.push_back({s.number, s.sequence, s.quantity, !s.rows.empty()});
    return marks;
}

Adjustment adjustmentOf(const results::Job &job, const std::string &module)
{
    Adjustment adjustment;
    for (const results::CalibrationEvent &e : job.calibrations)
        if (e.inEffect() && e.module == module)
            adjustment.add(e.sequence);
    return adjustment;
}

} // namespace history
