/*
 * Keeps the job's record and tells listeners of each change after it is stored. Rows go to the
 * last series while it is open; beginning another series ends that one first, so at most one takes
 * rows at a time. Series, calibration points and flash writes draw their place from one counter,
 * which gives a common order across three separate lists. The instruments now in use are kept
 * apart from the job's own, and each new series copies them.
 */
#include "panel/results/journal.h"

#include <algorithm>

namespace results {

bool Series::anyFailed() const
{
    return std::any_of(rows.begin(), rows.end(), [](const Row &row) { return row.verdict == Verdict::Fail; });
}

int Series::notMeasured() const
{
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const Row &row) { return row.verdict == Verdict::NotMeasured; }));
}

bool Series::finished() const
{
    // With a list, ending as complete is not enough: 30 rows of 32 planned steps leave the series
    // unfinished. Without one, plannedSteps is 0 and only the end counts.
    return end == SeriesEnd::Complete && (plannedSteps == 0 || static_cast<int>(rows.size()) >= plannedSteps);
}

SeriesVerdict Series::verdict() const
{
    if (rows.empty())
        return SeriesVerdict::Empty;
    // Checked before completeness, so a series that was stopped, or is still open, already fails
    // on one failed row.
    if (anyFailed())
        return SeriesVerdict::Fail;
    return finished() && passed() ? SeriesVerdict::Pass : SeriesVerdict::Incomplete;
}

uncertainty::Tally Series::tally() const
{
    uncertainty::Tally t;
    for (const Row &row : rows) {
        // Sorted out before any decision is asked for: a row without a reading carries error 0,
        // which would look like a perfect result.
        if (row.verdict == Verdict::NotMeasured)
            ++t.notVerified;
        else
            t.add(row.decision().decision);
    }
    // Steps never reached have no row to count: 32 planned and 30 rows add 2.
    if (plannedSteps > static_cast<int>(rows.size()))
        t.notVerified += plannedSteps - static_cast<int>(rows.size());
    return t;
}

bool Job::hasResults() const
{
    // A series that began but holds no row does not count as a result.
    return !calibrations.empty() || !flashes.empty() ||
        std::any_of(series.begin(), series.end(), [](const Series &s) { return !s.rows.empty(); });
}

uncertainty::Decided Row::decision() const
{
    if (decided)
        return *decided;
    return uncertainty::decide(uncertainty::Rule::Simple, error, limit, verdict == Verdict::Pass, std::nullopt);
}

Series *Journal::open()
{
    if (job_.series.empty() || job_.series.back().end != SeriesEnd::Open)
        return nullptr;
    return &job_.series.back();
}

// The cast is sound because open() changes nothing, and the caller gets a const pointer.
const Series *Journal::openSeries() const { return const_cast<Journal *>(this)->open(); }

void Journal::moduleInUse(const ModuleIdentity &module)
{
    // Follows every change of module, while the job's own is set only until one with a serial or
    // resource is known.
    module_ = module;
    if (!job_.module.known())
        job_.module = module;
}

void Journal::meterInUse(const MeterIdentity &meter)
{
    meter_ = meter;
    if (!job_.meter.known())
        job_.meter = meter;
}

void Journal::beginSeries(Quantity quantity, Origin origin, int plannedSteps)
{
    if (open())
        endSeries(SeriesEnd::Complete);
    // Must run before module_ and meter_ are copied below: the witness may update both, and the
    // series would otherwise name the previous instruments.
    if (witness_)
        witness_();
    Series series;
    series.number = static_cast<int>(job_.series.size()) + 1;
    series.sequence = ++sequence_;
    series.quantity = quantity;
    series.origin = origin;
    series.plannedSteps = plannedSteps;
    series.module = module_;
    series.meter = meter_;
    series.startedAt = now();
    job_.series.push_back(std::move(series));
    tell([&](JournalListener &l) { l.seriesBegan(job_, job_.series.back()); });
}

// Null and repeated listeners are ignored, so one listener hears each event once. The pointers are
// not owned: a listener must be removed before it is destroyed.
void Journal::addListener(JournalListener *listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Journal::removeListener(JournalListener *listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Journal::addRow(Quantity quantity, const Row &row)
{
    Series *series = open();
    if (!series || series->quantity != quantity) {
        beginSeries(quantity, Origin::Manual);
        // Fetched again because beginSeries appends to the vector, which may move its elements;
        // the old pointer is null or points to the series just ended.
        series = open();
    }
    series->rows.push_back(row);
    // Moves on with each row, so an open series also has the time of its latest result.
    series->endedAt = now();
    tell([&](JournalListener &l) { l.rowAdded(job_, *series, series->rows.back()); });
}

void Journal::endSeries(SeriesEnd end, const std::string &where)
{
    Series *series = open();
    // Without an open series nothing happens, so ending twice keeps the first end and tells
    // listeners once.
    if (!series || end == SeriesEnd::Open)
        return;
    series->end = end;
    series->where = where;
    series->endedAt = now();
    tell([&](JournalListener &l) { l.seriesEnded(job_, *series); });
}

// A series measured partly before and partly after its coefficients changed.
void Journal::adjusted()
{
    Series *series = open();
    // Stores a row count, not an index: 5 means the first five rows came before the change.
    // Several changes with no row between them leave one entry.
    if (series && (series->adjustedAfterRows.empty() || series->adjustedAfterRows.back() != series->rows.size()))
        series->adjustedAfterRows.push_back(series->rows.size());
}

void Journal::addCalibration(CalibrationEvent event)
{
    if (event.stored)
        adjusted();
    // Runs before the event takes its module name, for the same reason as in beginSeries.
    if (witness_)
        witness_();
    event.sequence = ++sequence_;
    event.at = now();
    event.module = module_.name();
    job_.calibrations.push_back(std::move(event));
    tell([&](JournalListener &l) { l.calibrationAdded(job_, job_.calibrations.back()); });
}

void Journal::withdrawCalibrations(std::size_t first)
{
    bool any = false;
    for (std::size_t i = first; i < job_.calibrations.size(); ++i) {
        CalibrationEvent &event = job_.calibrations[i];
        // Points never stored or already withdrawn are passed over, so a repeated call keeps the
        // first time and tells nobody. Events stay in the list, as history.
        if (event.inEffect()) {
            event.withdrawn = true;
            event.withdrawnAt = now();
            any = true;
        }
    }
    if (any)
        tell([&](JournalListener &l) { l.calibrationsWithdrawn(job_, first); });
}

void Journal::addFlash(bool written, long status)
{
    if (written)
        adjusted();
    FlashEvent event;
    event.sequence = ++sequence_;
    event.at = now();
    event.written = written;
    event.status = status;
    event.module = module_.name();
    job_.flashes.push_back(event);
    tell([&](JournalListener &l) { l.flashAdded(job_, job_.flashes.back()); });
}

void Journal::clear()
{
    // Listeners, clock and witness stay installed; numbering starts again from 1.
    job_ = Job{};
    module_ = {};
    meter_ = {};
    sequence_ = 0;
}

Journal &journal()
{
    static Journal instance;
    return instance;
}

const char *quantityName(Quantity quantity) { return quantity == Quantity::Voltage ? "voltage" : "current"; }

const char *unitOf(Quantity quantity) { return quantity == Quantity::Voltage ? "V" : "mA"; }

const char *verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass: return "pass";
    case Verdict::Fail: return "fail";
    case Verdict::NotMeasured: return "not measured";
    }
    return "";
}

const char *endName(SeriesEnd end)
{
    switch (end) {
    case SeriesEnd::Open: return "open";
    case SeriesEnd::Complete: return "complete";
    case SeriesEnd::Stopped: return "stopped";
    case SeriesEnd::Failed: return "failed";
    }
    return "";
}

const char *originName(Origin origin) { return origin == Origin::Automatic ? "automatic" : "manual"; }

std::string counted(int n, const char *one, const char *few, const char *many)
{
    // 21 takes the first form, 22 the second, and 11, 112 and 0 the last; the tens are looked at
    // because 11 to 14 break the rule of the final digit.
    const int tens = n % 100, units = n % 10;
    const char *word = many;
    if (units == 1 && tens != 11)
        word = one;
    else if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        word = few;
    return std::to_string(n) + " " + word;
}

const char *calibrationOriginName(CalibrationOrigin origin)
{
    return origin == CalibrationOrigin::Automatic ? "automatic" : "entered";
}

const char *seriesVerdictName(SeriesVerdict verdict)
{
    switch (verdict) {
    case SeriesVerdict::Pass: return "series pass";
    case SeriesVerdict::Fail: return "series fail";
    case SeriesVerdict::Incomplete: return "series incomplete";
    case SeriesVerdict::Empty: return "series empty";
    }
    return "";
}

} // namespace results
