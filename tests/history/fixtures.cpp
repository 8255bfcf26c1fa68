/*
 * Builds jobs in memory through chained calls and writes them to a results database. Series and
 * calibration points draw on one running sequence, so the order of the calls fixes what came
 * before and after an adjustment. Each finished builder holds a job and its context, which store()
 * writes together after migrating the schema.
 */
#include "tests/history/fixtures.h"

#include <cmath>

#include "panel/database/schema.h"

namespace fixture {

JobBuilder::JobBuilder(std::string jobId, std::string startedOn)
{
    job.startedOn = std::move(startedOn);
    job.limits = {0.002, 0.004, 0.02};
    context.jobId = std::move(jobId);
    context.bench = "bench-1";
    context.software = "p_tarvo test";
}

JobBuilder &JobBuilder::by(std::string operatorName, std::string reportNumber, std::string bench)
{
    job.certificate.operatorName = std::move(operatorName);
    context.reportNumber = std::move(reportNumber);
    context.bench = std::move(bench);
    return *this;
}

JobBuilder &JobBuilder::verify(const std::string &module, results::Quantity quantity, const std::vector<Point> &rows,
                               results::SeriesEnd end)
{
    results::Series series;
    // Numbers count series alone, while the sequence counts calibration points too: verify,
    // calibrate, verify gives numbers 1 and 2 but sequences 1 and 3.
    series.number = static_cast<int>(job.series.size()) + 1;
    series.sequence = ++sequence_;
    series.quantity = quantity;
    series.origin = results::Origin::Automatic;
    series.end = end;
    series.plannedSteps = static_cast<int>(rows.size());
    series.module = {"TARVO", module, "1.0", "VXI0::8::INSTR"};
    series.meter = {"HP E1412", "VXI0::9::INSTR", "E1412A"};
    for (const Point &p : rows) {
        results::Row row;
        row.channel = p.channel;
        row.setValue = p.setValue;
        row.measured = p.setValue + p.error;
        row.error = p.error;
        row.limit = p.limit;
        // The sign is ignored and the limit itself still passes: against 0.002, an error of
        // -0.0010 passes and 0.0030 fails.
        row.verdict = std::abs(p.error) <= p.limit ? results::Verdict::Pass : results::Verdict::Fail;
        series.rows.push_back(row);
    }
    // The first module verified stays the job's module, even when later series belong to another.
    if (!job.module.known())
        job.module = series.module;
    job.series.push_back(series);
    return *this;
}

JobBuilder &JobBuilder::calibrate(const std::string &module, bool stored, bool withdrawn)
{
    results::CalibrationEvent event;
    event.sequence = ++sequence_;
    event.channel = 1;
    event.range = 1;
    event.point = 1;
    event.nominal = 1.0;
    event.measured = 1.0001;
    event.stored = stored;
    event.whySkipped = stored ? "" : "too far from the nominal";
    event.module = module;
    event.withdrawn = withdrawn;
    job.calibrations.push_back(event);
    return *this;
}

void store(db::Connection &connection, const std::vector<JobBuilder> &jobs)
{
    // Runs on every call, so a test may store twice into one connection.
    db::migrate(connection);
    for (const JobBuilder &j : jobs)
        db::putWholeJob(connection, j.context, j.job);
}

} // namespace fixture
