// The history read back from jobs stored by hand in an SQLite file: which
// series tell the states as found and as left, and the drift between jobs,
// against values worked out by hand.
#include <gtest/gtest.h>

#include "panel/database/connection.h"
#include "panel/database/schema.h"
#include "panel/history/drift.h"
#include "panel/history/history_read.h"
#include "temp_dir.h"
#include "tests/history/fixtures.h"

namespace {

using fixture::JobBuilder;
using history::DriftStep;
using history::JobEntry;
using history::NoStep;
using results::Quantity;
using results::SeriesEnd;

constexpr char pass[] = "series pass";
constexpr char fail[] = "series fail";
constexpr char incomplete[] = "series incomplete";

// Three years of one module, TV-0042:
//   2026: voltage found out of tolerance, calibrated, voltage and current left;
//   2027: no calibration, voltage and current verified once (found = left);
//   2028: a voltage run stopped, another run, calibrated, voltage left.
std::vector<JobBuilder> threeYears()
{
    JobBuilder y2026("job-2026", "2026-01-10T09:00:00");
    y2026.by("Иванов И. И.", "TARVO-2026-0001")
        .verify("TV-0042", Quantity::Voltage, {{1, 1.0, 0.0030, 0.002}, {2, 1.0, -0.0010, 0.002}})
        .calibrate("TV-0042")
        .calibrate("TV-0042", false)
        .verify("TV-0042", Quantity::Voltage,
                {{1, 1.0, 0.0002, 0.002}, {2, 1.0, -0.0001, 0.002}, {2, 5.0, 0.0005, 0.004}})
        .verify("TV-0042", Quantity::Current, {{1, 10.0, 0.004, 0.02}});
    JobBuilder y2027("job-2027", "2027-01-12T10:30:00");
    y2027.by("Петров", "TARVO-2027-0007", "bench-2")
        .verify("TV-0042", Quantity::Voltage,
                {{1, 1.0, 0.0012, 0.002}, {2, 1.0, -0.0004, 0.002}, {2, 5.0, 0.0011, 0.004}})
        .verify("TV-0042", Quantity::Current, {{1, 10.0, 0.007, 0.02}});
    JobBuilder y2028("job-2028", "2028-01-15T08:00:00");
    y2028.by("Петров", "")
        .verify("TV-0042", Quantity::Voltage, {{1, 1.0, 0.0019, 0.002}}, SeriesEnd::Stopped)
        .verify("TV-0042", Quantity::Voltage, {{1, 1.0, 0.0021, 0.002}, {2, 1.0, -0.0009, 0.002}})
        .calibrate("TV-0042")
        .verify("TV-0042", Quantity::Voltage, {{1, 1.0, 0.0001, 0.002}, {2, 1.0, 0.0, 0.002}});
    // Stored out of order: the history orders them by date.
    return {y2028, y2026, y2027};
}

void expectPoint(const history::DriftPoint &p, int channel, double set, double left, double found, double drift,
                 double limit)
{
    SCOPED_TRACE("channel " + std::to_string(channel) + " at " + std::to_string(set));
    EXPECT_EQ(p.channel, channel);
    EXPECT_DOUBLE_EQ(p.setValue, set);
    EXPECT_NEAR(p.previousLeft, left, 1e-12);
    EXPECT_NEAR(p.thisFound, found, 1e-12);
    EXPECT_NEAR(p.drift, drift, 1e-12);
    EXPECT_DOUBLE_EQ(p.limit, limit);
}

class History : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<db::Connection> connection = db::openSqlite(dir.file("results.db"));
};

TEST_F(History, ThreeJobsOfOneModuleGiveThreeRowsWithTheirStates)
{
    fixture::store(*connection, threeYears());
    const std::vector<JobEntry> jobs = history::jobsOf(*connection, "TV-0042");
    ASSERT_EQ(jobs.size(), 3u);

    EXPECT_EQ(jobs[0].jobId, "job-2026");
    EXPECT_EQ(jobs[0].operatorName, "Иванов И. И.");
    EXPECT_EQ(jobs[0].reportNumber, "TARVO-2026-0001");
    EXPECT_TRUE(jobs[0].calibrated);
    EXPECT_EQ(jobs[0].voltage.asFound, fail);
    EXPECT_EQ(jobs[0].voltage.asLeft, pass);
    EXPECT_EQ(jobs[0].current.asFound, ""); // current was not measured before the calibration
    EXPECT_EQ(jobs[0].current.asLeft, pass);

    EXPECT_EQ(jobs[1].bench, "bench-2");
    EXPECT_FALSE(jobs[1].calibrated);
    EXPECT_EQ(jobs[1].voltage.asFound, pass);
    EXPECT_EQ(jobs[1].voltage.asFoundSeries, jobs[1].voltage.asLeftSeries);
    EXPECT_EQ(jobs[1].current.asFound, pass);

    // As found: the run that ran last before the calibration, not the one stopped.
    EXPECT_EQ(jobs[2].voltage.asFoundSeries, 2);
    EXPECT_EQ(jobs[2].voltage.asFound, fail);
    EXPECT_EQ(jobs[2].voltage.asLeftSeries, 3);
    EXPECT_EQ(jobs[2].current.asFound, "");
    EXPECT_EQ(jobs[2].current.asLeft, "");

    EXPECT_EQ(history::jobsOf(*connection, "").size(), 3u);
    EXPECT_TRUE(history::jobsOf(*connection, "TV-9999").empty());
}

TEST_F(History, DriftIsThisJobsAsFoundMinusThePreviousJobsAsLeft)
{
    fixture::store(*connection, threeYears());
    const std::vector<DriftStep> voltage = history::driftOf(*connection, "TV-0042", Quantity::Voltage);
    ASSERT_EQ(voltage.size(), 2u);

    EXPECT_EQ(voltage[0].previous.jobId, "job-2026");
    EXPECT_EQ(voltage[0].current.jobId, "job-2027");
    EXPECT_EQ(voltage[0].noStep, NoStep::None);
    ASSERT_EQ(voltage[0].points.size(), 3u);
    expectPoint(voltage[0].points[0], 1, 1.0, 0.0002, 0.0012, 0.0010, 0.002);
    expectPoint(voltage[0].points[1], 2, 1.0, -0.0001, -0.0004, -0.0003, 0.002);
    expectPoint(voltage[0].points[2], 2, 5.0, 0.0005, 0.0011, 0.0006, 0.004);

    // 2028's as found is its second run; channel 2 at 5 V was not measured then.
    EXPECT_EQ(voltage[1].previous.jobId, "job-2027");
    EXPECT_EQ(voltage[1].current.jobId, "job-2028");
    ASSERT_EQ(voltage[1].points.size(), 2u);
    expectPoint(voltage[1].points[0], 1, 1.0, 0.0012, 0.0021, 0.0009, 0.002);
    expectPoint(voltage[1].points[1], 2, 1.0, -0.0004, -0.0009, -0.0005, 0.002);

    // Current: 2028 calibrated without measuring the current first.
    const std::vector<DriftStep> current = history::driftOf(*connection, "TV-0042", Quantity::Current);
    ASSERT_EQ(current.size(), 2u);
    ASSERT_EQ(current[0].points.size(), 1u);
    expectPoint(current[0].points[0], 1, 10.0, 0.004, 0.007, 0.003, 0.02);
    EXPECT_EQ(current[1].noStep, NoStep::NoAsFound);
    EXPECT_TRUE(current[1].points.empty());
}

TEST_F(History, AJobCalibratedButNotVerifiedAfterGivesNoStepAndSaysSo)
{
    JobBuilder first("job-a", "2026-03-01T09:00:00");
    first.verify("TV-7", Quantity::Voltage, {{1, 1.0, 0.003, 0.002}}).calibrate("TV-7");
    JobBuilder second("job-b", "2027-03-01T09:00:00");
    second.verify("TV-7", Quantity::Voltage, {{1, 1.0, 0.0005, 0.002}});
    JobBuilder third("job-c", "2028-03-01T09:00:00");
    third.verify("TV-7", Quantity::Voltage, {{1, 1.0, 0.0008, 0.002}});
    fixture::store(*connection, {first, second, third});

    const std::vector<JobEntry> jobs = history::jobsOf(*connection, "TV-7");
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].voltage.asFound, fail);
    EXPECT_EQ(jobs[0].voltage.asLeft, "");

    const std::vector<DriftStep> steps = history::driftOf(*connection, "TV-7", Quantity::Voltage);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].noStep, NoStep::NoAsLeft);
    EXPECT_TRUE(steps[0].points.empty());
    EXPECT_EQ(history::noStepText(steps[0].noStep),
              "в предыдущей работе модуль откалиброван без поверки после калибровки");
    ASSERT_EQ(steps[1].points.size(), 1u);
    expectPoint(steps[1].points[0], 1, 1.0, 0.0005, 0.0008, 0.0003, 0.002);
    // No current at all: no step of it.
    EXPECT_TRUE(history::driftOf(*connection, "TV-7", Quantity::Current).empty());
}

TEST_F(History, TwoModulesInOneJobEachKeepTheirOwnCalibration)
{
    // TV-1 is calibrated in the middle of the job; TV-2, measured after that,
    // was never adjusted: its one series is both its states.
    JobBuilder both("job-both", "2026-05-05T09:00:00");
    both.verify("TV-1", Quantity::Voltage, {{1, 1.0, 0.003, 0.002}})
        .calibrate("TV-1")
        .verify("TV-1", Quantity::Voltage, {{1, 1.0, 0.0001, 0.002}})
        .verify("TV-2", Quantity::Voltage, {{3, 1.0, 0.0004, 0.002}});
    JobBuilder later("job-later", "2027-05-05T09:00:00");
    later.verify("TV-2", Quantity::Voltage, {{3, 1.0, 0.0007, 0.002}});
    // A module that only had a calibration point refused is in the job too;
    // one whose calibration was stopped and put back was not adjusted.
    later.calibrate("TV-3", false);
    later.verify("TV-4", Quantity::Voltage, {{1, 1.0, 0.003, 0.002}})
        .calibrate("TV-4", true, true)
        .verify("TV-4", Quantity::Voltage, {{1, 1.0, 0.0031, 0.002}});
    fixture::store(*connection, {both, later});

    const std::vector<JobEntry> all = history::jobsOf(*connection, "");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].module, "TV-1");
    EXPECT_EQ(all[1].module, "TV-2");
    EXPECT_EQ(all[0].jobId, all[1].jobId);
    EXPECT_TRUE(all[0].calibrated);
    EXPECT_FALSE(all[1].calibrated);
    EXPECT_EQ(all[1].voltage.asFound, pass);
    EXPECT_EQ(all[1].voltage.asLeft, pass);
    EXPECT_EQ(all[3].module, "TV-3");
    EXPECT_FALSE(all[3].calibrated);
    EXPECT_EQ(all[3].voltage.asFound, "");
    EXPECT_EQ(all[4].module, "TV-4");
    EXPECT_FALSE(all[4].calibrated);
    EXPECT_EQ(all[4].voltage.asFoundSeries, 3); // the job's last series: both states
    EXPECT_EQ(all[4].voltage.asLeftSeries, 3);

    const std::vector<DriftStep> steps = history::driftOf(*connection, "TV-2", Quantity::Voltage);
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_EQ(steps[0].points.size(), 1u);
    expectPoint(steps[0].points[0], 3, 1.0, 0.0004, 0.0007, 0.0003, 0.002);
    EXPECT_EQ(history::modulesIn(*connection), (std::vector<std::string>{"TV-1", "TV-2", "TV-3", "TV-4"}));
}

TEST_F(History, ASeriesTheProgramNeverEndedIsNotTakenForEmpty)
{
    // As stored when the series began; the program stopped before its end.
    JobBuilder crashed("job-x", "2026-07-07T09:00:00");
    crashed.verify("TV-5", Quantity::Voltage, {{1, 1.0, 0.001, 0.002}}, SeriesEnd::Open)
        .verify("TV-5", Quantity::Current, {{1, 10.0, 0.05, 0.02}}, SeriesEnd::Open);
    fixture::store(*connection, {crashed});
    connection->exec("UPDATE series SET verdict = 'series empty' WHERE job_id = 'job-x'");

    const std::vector<JobEntry> jobs = history::jobsOf(*connection, "TV-5");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].voltage.asFound, incomplete);
    EXPECT_EQ(jobs[0].current.asFound, fail);
}

TEST_F(History, TheReportComparesThisJobWithTheLastOneBeforeIt)
{
    // No database job yet: the first one.
    JobBuilder now("job-now", "2027-01-12T10:30:00");
    now.verify("TV-0042", Quantity::Voltage, {{1, 1.0, 0.0012, 0.002}}).verify("TV-0042", Quantity::Current, {});
    db::migrate(*connection);
    history::SinceLast since = history::sinceLastCalibration(*connection, now.job, "");
    EXPECT_EQ(since.module, "TV-0042");
    EXPECT_TRUE(since.firstJob);
    EXPECT_TRUE(since.steps.empty());

    // An earlier job of the same second counts: a bench runs jobs one after another.
    JobBuilder before("job-before", "2027-01-12T10:30:00");
    before.verify("TV-0042", Quantity::Voltage, {{1, 1.0, 0.0002, 0.002}});
    JobBuilder after("job-after", "2027-01-12T10:30:01");
    after.verify("TV-0042", Quantity::Voltage, {{1, 1.0, 0.0019, 0.002}});
    fixture::store(*connection, {before, after});
    since = history::sinceLastCalibration(*connection, now.job, "");
    EXPECT_FALSE(since.firstJob);
    ASSERT_EQ(since.steps.size(), 1u); // the current series has no rows: voltage alone
    EXPECT_EQ(since.steps[0].previous.jobId, "job-before");
    ASSERT_EQ(since.steps[0].points.size(), 1u);
    expectPoint(since.steps[0].points[0], 1, 1.0, 0.0002, 0.0012, 0.0010, 0.002);

    // Once this job is stored itself, it is never its own previous job.
    now.context.jobId = "job-now";
    fixture::store(*connection, {now});
    since = history::sinceLastCalibration(*connection, now.job, "job-now");
    ASSERT_EQ(since.steps.size(), 1u);
    EXPECT_EQ(since.steps[0].previous.jobId, "job-before");

    // A quantity no earlier job measured.
    JobBuilder current("job-current", "2027-02-01T09:00:00");
    current.verify("TV-0042", Quantity::Current, {{1, 10.0, 0.001, 0.02}});
    since = history::sinceLastCalibration(*connection, current.job, "");
    ASSERT_EQ(since.steps.size(), 1u);
    EXPECT_EQ(since.steps[0].quantity, Quantity::Current);
    EXPECT_EQ(since.steps[0].noStep, NoStep::NoPreviousJob);
}

TEST(DriftChart, ACurvePerStepAtTheChannelAndTheLimitOnBothSides)
{
    DriftStep first;
    first.previous.startedOn = "2026-01-10T09:00:00";
    first.current.startedOn = "2027-01-12T10:30:00";
    first.points = {{1, 1.0, 0.0, 0.001, 0.001, 0.002}, {1, 5.0, 0.0, 0.005, 0.005, 0.004}, {2, 1.0, 0, 0, 0, 0.002}};
    DriftStep second = first;
    second.previous.startedOn = first.current.startedOn;
    second.current.startedOn = "2028-01-15T08:00:00";
    second.points = {{2, 1.0, 0, 0.0003, 0.0003, 0.002}};

    const results::Chart chart = history::driftChart({first, second}, Quantity::Voltage, 1);
    EXPECT_EQ(chart.title, "Дрейф канала 1: напряжение");
    EXPECT_EQ(chart.yName, "дрейф, В");
    ASSERT_EQ(chart.curves.size(), 3u); // the second step has no point on channel 1
    EXPECT_EQ(chart.curves[0].name, "2026-01-10 → 2027-01-12 — дрейф больше допуска");
    EXPECT_TRUE(chart.curves[0].emphasised);
    EXPECT_EQ(chart.curves[0].x, (std::vector<double>{1.0, 5.0}));
    EXPECT_EQ(chart.curves[1].kind, results::Curve::Kind::Limit);
    EXPECT_EQ(chart.curves[1].x, (std::vector<double>{1.0, 3.0, 3.0, 5.0}));
    EXPECT_EQ(chart.curves[1].y, (std::vector<double>{0.002, 0.002, 0.004, 0.004}));
    EXPECT_EQ(chart.curves[2].y, (std::vector<double>{-0.002, -0.002, -0.004, -0.004}));

    second.previous.startedOn = "2028-01-15T07:10:00";
    EXPECT_EQ(history::stepName(second), "2028-01-15 07:10 → 08:00");
}

} // namespace
