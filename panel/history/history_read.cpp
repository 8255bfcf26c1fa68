/*
 * Reduces stored series, calibration points and job headers to one entry per job and module, and
 * builds drift steps on those entries. jobsOf runs three queries, gathers the first two by job and
 * module, lets choose() pick the as found and as left series, and then joins the headers and sorts
 * by start. driftOf and sinceLastCalibration both work from that sorted list and fetch rows
 * through a callback, for the series asked for. sinceLastCalibration also puts a job from the
 * journal beside the stored ones, built by the same fillStates.
 */
#include "panel/history/history_read.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "panel/history/drift.h"
#include "panel/history/states.h"
#include "platform/core/instant_text.h"

namespace history {

namespace {

// Each statement for one module or for all, so that one module's list is
// read through the index on series.module_name. Parameters are always bound.
const std::string seriesSelect = R"(SELECT s.job_id, s.module_name, s.number, s.sequence, s.quantity, s.verdict,
 CASE WHEN EXISTS (SELECT 1 FROM series_rows r WHERE r.job_id = s.job_id AND r.series_number = s.number)
  THEN 1 ELSE 0 END,
 CASE WHEN s.end_state = 'open' AND EXISTS (SELECT 1 FROM series_rows r WHERE r.job_id = s.job_id
  AND r.series_number = s.number AND r.verdict = 'fail') THEN 1 ELSE 0 END,
 s.end_state
 FROM series_whole s)";
// Readers take these columns by position: 6 tells whether the series has rows, 7 whether an open
// one has a failed row, 8 its end state. A column put in the middle would shift what verdictOf and
// jobsOf read.
const std::string seriesOfModule = seriesSelect + " WHERE s.module_name = $1";
// Takes no parameter, so it goes with an empty value list; series without a module name are left
// out.
const std::string seriesOfAll = seriesSelect + " WHERE s.module_name <> ''";

// Every job a module took part in, with the first and last sequence of its
// points in effect: stored and not put back (NULL when none).
const std::string calibrationsSelect = R"(SELECT job_id, module_name,
 MIN(CASE WHEN stored = 1 AND withdrawn = 0 THEN sequence END),
 MAX(CASE WHEN stored = 1 AND withdrawn = 0 THEN sequence END)
 FROM calibrations_whole)";
// MIN and MAX skip the NULLs the CASE leaves for points not in effect. A job whose points were all
// withdrawn therefore still gives a row, with both bounds NULL.
const std::string calibrationsOfModule = calibrationsSelect + " WHERE module_name = $1 GROUP BY job_id, module_name";
const std::string calibrationsOfAll = calibrationsSelect + " WHERE module_name <> '' GROUP BY job_id, module_name";

// Either table is enough to bring a job in, so one that only calibrated is found as well as one
// that only ran series.
const char *const jobsOfModule = R"(SELECT job_id, started_on, bench, operator_name, report_number FROM jobs_whole
 WHERE job_id IN (SELECT job_id FROM series WHERE module_name = $1
                  UNION SELECT job_id FROM calibrations WHERE module_name = $1))";
const char *const jobsOfAll = "SELECT job_id, started_on, bench, operator_name, report_number FROM jobs_whole";

const char *const rowsOfSeries = R"(SELECT channel, set_value, measured, error, limit_value, expanded_uncertainty
 FROM series_rows
 WHERE job_id = $1 AND series_number = $2 ORDER BY row_index)";

using Key = std::pair<std::string, std::string>; // job, module

// What the queries tell of one module in one job until fillStates uses it. Each mark needs a
// verdict under the same series number, because fillStates looks it up with at().
struct Gathered {
    std::vector<SeriesMark> marks;
    std::map<int, std::string> verdicts; // series number -> verdict
    Adjustment adjustment;
};

// A series the program never ended (it stopped, or runs still) holds the
// verdict of its start; its rows say what it is.
std::string verdictOf(const db::Row &row)
{
    // Once ended, a series keeps its stored verdict. An open one with three rows and no failed row
    // is incomplete, with one failed row it is a fail; it is not reported as a pass on rows that
    // may not be the last.
    if (db::text(row[8]) != "open")
        return db::text(row[5]);
    if (db::integer(row[6]) == 0)
        return results::seriesVerdictName(results::SeriesVerdict::Empty);
    return results::seriesVerdictName(db::integer(row[7]) != 0 ? results::SeriesVerdict::Fail
                                                               : results::SeriesVerdict::Incomplete);
}

Quantity quantityOf(const std::string &name)
{
    // Only the stored name of current is compared; any other text reads as voltage.
    return name == results::quantityName(Quantity::Current) ? Quantity::Current : Quantity::Voltage;
}

std::vector<RowMark> rowsOf(db::Connection &connection, const std::string &jobId, int series)
{
    std::vector<RowMark> rows;
    for (const db::Row &r : connection.query(rowsOfSeries, {jobId, std::int64_t{series}})) {
        RowMark row;
        row.channel = static_cast<int>(db::integer(r[0]));
        row.setValue = db::real(r[1]);
        // No measured value means there is no error to tell. The error is left unset, so that a
        // missing reading is not taken for an error of zero.
        if (!db::isNull(r[2]))
            row.error = db::real(r[3]);
        row.limit = db::real(r[4]);
        if (!db::isNull(r[5]))
            row.expanded = db::real(r[5]);
        rows.push_back(row);
    }
    return rows;
}

void fillStates(JobEntry &entry, const Gathered &gathered)
{
    // The adjustment is the module's, not a quantity's: a calibration point of voltage also
    // divides the current series into before and after.
    entry.calibrated = gathered.adjustment.any();
    for (Quantity q : {Quantity::Voltage, Quantity::Current}) {
        const Chosen chosen = choose(gathered.marks, q, gathered.adjustment);
        QuantityStates &states = entry.of(q);
        states.asFoundSeries = chosen.asFound;
        states.asLeftSeries = chosen.asLeft;
        // Series number 0 means none was chosen, and the verdict then stays empty. at() throws
        // std::out_of_range, not db::Error, if a mark came without its verdict.
        if (chosen.asFound)
            states.asFound = gathered.verdicts.at(chosen.asFound);
        if (chosen.asLeft)
            states.asLeft = gathered.verdicts.at(chosen.asLeft);
    }
}

// By instant: benches in other time zones store their own local times.
int compareStarts(const std::string &a, const std::string &b)
{
    // Noon at +03:00 is 09:00 UTC and so comes before 10:00 at +00:00, though as text it would
    // sort after it. Text is compared only when one of the two cannot be read as an instant.
    const std::optional<long long> x = tv::instantSeconds(a), y = tv::instantSeconds(b);
    if (x && y)
        return *x < *y ? -1 : *x > *y ? 1 : 0;
    return a.compare(b);
}

bool earlier(const JobEntry &a, const JobEntry &b)
{
    if (const int order = compareStarts(a.startedOn, b.startedOn))
        return order < 0;
    // Job id and module settle equal starts, since std::sort does not keep the order of equal
    // elements and the list could otherwise change between reads.
    if (a.jobId != b.jobId)
        return a.jobId < b.jobId;
    return a.module < b.module;
}

} // namespace

std::vector<JobEntry> jobsOf(db::Connection &connection, const std::string &module,
                             std::vector<std::string> *unreadable)
{
    const bool all = module.empty();
    // The statements for all modules have no $1, so the value list and the choice of statement
    // must follow the same flag.
    const db::Values byModule = all ? db::Values{} : db::Values{module};
    std::map<Key, Gathered> gathered;
    // Job id -> why it cannot be read; a bad cell spoils its own job only.
    std::map<std::string, std::string> spoiled;
    // Runs the cell reads of one row and books a db::Error under the job id in column 0. emplace
    // keeps the first reason when several rows of a job fail.
    const auto guarded = [&](const std::string &where, const db::Row &row, auto &&read) {
        try {
            read();
        } catch (const db::Error &e) {
            spoiled.emplace(db::text(row[0]), where + ": " + e.what());
        }
    };
    for (const db::Row &row : connection.query(all ? seriesOfAll : seriesOfModule, byModule)) {
        guarded("table series, series " + db::text(row[2]), row, [&] {
            // Number, mark and verdict are read before gathered is touched, so a bad cell among
            // them leaves no mark without a verdict.
            const int number = static_cast<int>(db::integer(row[2]));
            const SeriesMark mark{number, static_cast<int>(db::integer(row[3])), quantityOf(db::text(row[4])),
                                  db::integer(row[6]) != 0};
            const std::string verdict = verdictOf(row);
            Gathered &g = gathered[{db::text(row[0]), db::text(row[1])}];
            g.marks.push_back(mark);
            g.verdicts[number] = verdict;
        });
    }
    for (const db::Row &row : connection.query(all ? calibrationsOfAll : calibrationsOfModule, byModule)) {
        guarded("table calibrations", row, [&] {
            // Points were recorded but none is in effect. Naming the key creates an empty entry,
            // which keeps the job in the list as not calibrated.
            if (db::isNull(row[2])) {
                gathered[{db::text(row[0]), db::text(row[1])}];
                return;
            }
            const int first = static_cast<int>(db::integer(row[2])), last = static_cast<int>(db::integer(row[3]));
            Gathered &g = gathered[{db::text(row[0]), db::text(row[1])}];
            // The two bounds are enough for the range: 4 and then 9 give first 4, last 9, and a
            // single point gives the same number twice.
            g.adjustment.add(first);
            g.adjustment.add(last);
        });
    }
    std::map<std::string, db::Row> jobs;
    for (db::Row &row : connection.query(all ? jobsOfAll : jobsOfModule, byModule))
        jobs.emplace(db::text(row[0]), std::move(row));

    std::vector<JobEntry> entries;
    for (const auto &[key, g] : gathered) {
        const auto job = jobs.find(key.first);
        // spoiled goes by job id alone: when all modules are read, a bad cell in one module's
        // series drops the job's entries for its other modules too.
        if (job == jobs.end() || spoiled.count(key.first))
            continue; // rows of a job whose header is not stored (yet), or that cannot be read
        JobEntry entry;
        entry.jobId = key.first;
        entry.module = key.second;
        entry.startedOn = db::text(job->second[1]);
        entry.bench = db::text(job->second[2]);
        entry.operatorName = db::text(job->second[3]);
        entry.reportNumber = db::text(job->second[4]);
        fillStates(entry, g);
        entries.push_back(std::move(entry));
    }
    // The map runs in job id order. Callers count on oldest first, as sinceLastCalibration does
    // when it takes the last match for the most recent.
    std::sort(entries.begin(), entries.end(), earlier);
    if (unreadable)
        for (const auto &[jobId, why] : spoiled)
            unreadable->push_back(connection.where() + ", job " + jobId + ", " + why);
    return entries;
}

std::vector<std::string> modulesIn(db::Connection &connection)
{
    // The set merges both tables' names, drops repeats and gives the name order.
    std::set<std::string> names;
    for (const char *sql : {"SELECT DISTINCT module_name FROM series", "SELECT DISTINCT module_name FROM calibrations"})
        for (const db::Row &row : connection.query(sql))
            if (const std::string name = db::text(row[0]); !name.empty())
                names.insert(name);
    return {names.begin(), names.end()};
}

std::vector<DriftStep> driftOf(db::Connection &connection, const std::string &module, Quantity quantity)
{
    // To jobsOf an empty name means every module, and steps would then run from one instrument to
    // another.
    if (module.empty())
        return {};
    return stepsOf(jobsOf(connection, module), quantity,
                   [&](const JobEntry &job, int series) { return rowsOf(connection, job.jobId, series); });
}

SinceLast sinceLastCalibration(db::Connection &connection, const results::Job &job, const std::string &currentJobId)
{
    SinceLast since;
    since.module = job.module.name();
    if (since.module.empty())
        return since;

    // This job as the journal holds it: whole, whatever has reached the database.
    JobEntry current;
    current.jobId = currentJobId;
    current.startedOn = job.startedOn;
    current.module = since.module;
    {
        Gathered g;
        // Marks are taken for this module only, verdicts for every series of the job; the surplus
        // is harmless because verdicts are looked up by a chosen number.
        g.marks = marksOf(job, since.module);
        for (const results::Series &s : job.series)
            g.verdicts[s.number] = results::seriesVerdictName(s.verdict());
        g.adjustment = adjustmentOf(job, since.module);
        fillStates(current, g);
    }

    std::vector<JobEntry> earlierJobs;
    for (JobEntry &entry : jobsOf(connection, since.module)) {
        // Started no later: dates are to the second, and jobs one after
        // another on one bench may start within one.
        if (entry.jobId != currentJobId && compareStarts(entry.startedOn, job.startedOn) <= 0)
            earlierJobs.push_back(std::move(entry));
    }
    // Counts earlier jobs of either quantity, so it can be false while one quantity still has no
    // previous job.
    since.firstJob = earlierJobs.empty();

    const RowsOf rows = [&](const JobEntry &entry, int series) {
        // The journal's job is known by its address, as its id may be empty. This works only while
        // the callback gets the entry itself and not a copy.
        if (&entry != &current)
            return rowsOf(connection, entry.jobId, series);
        std::vector<RowMark> marks;
        for (const results::Series &s : job.series)
            if (s.number == series)
                for (const results::Row &r : s.rows)
                    marks.push_back({r.channel, r.setValue, r.measured ? std::optional(r.error) : std::nullopt, r.limit,
                                     r.expanded});
        return marks;
    };
    for (Quantity q : {Quantity::Voltage, Quantity::Current}) {
        // A quantity this job did not touch gets no step, and a module's first job gets none at
        // all.
        if (!current.touched(q) || since.firstJob)
            continue;
        // The list is oldest first, so the last assignment is the latest job that touched this
        // quantity. It stays null when the earlier jobs touched only the other one.
        const JobEntry *previous = nullptr;
        for (const JobEntry &entry : earlierJobs)
            if (entry.touched(q))
                previous = &entry;
        since.steps.push_back(stepTo(previous, current, q, rows));
    }
    return since;
}

} // namespace history
