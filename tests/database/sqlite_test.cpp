/*
 * Drives the SQLite side of the database layer without a recorder: each test opens a file in a
 * temporary folder, brings its schema up to date and writes a sample job through the same
 * functions a program would call. What was written is read back with plain queries. The tables
 * ending in _whole show a record together with its later additions, while the bare tables show
 * what was first stored, and several tests compare the two. The schema has to be migrated before a
 * job is put in. The remaining tests cover failures, which must arrive as db::Error of the right
 * kind, and the reading of single cells.
 */
#include <gtest/gtest.h>

#include <regex>

#include "panel/database/connection.h"
#include "panel/database/schema.h"
#include "panel/database/writes.h"
#include "temp_dir.h"

namespace {

// A small job that holds the awkward cases: a module without a serial number, an operator's name
// that would break SQL put together as text, a row that was not measured, and a calibration point.
// Its series is complete as to its end but has only one of its two planned steps measured.
results::Job sampleJob()
{
    results::Job job;
    job.startedOn = "2026-12-15T10:00:00";
    job.module = {"TARVO", "", "1.03", "VXI0::8::INSTR"};
    job.meter = {"HP E1412", "VXI0::9::INSTR", "E1412A"};
    job.pointsFile = "tarvopoints.ini";
    job.limits = {0.002, 0.004, 0.02};
    job.certificate.operatorName = "O'Neil; DROP TABLE jobs; --";
    results::Series series;
    series.number = 1;
    series.sequence = 1;
    series.quantity = results::Quantity::Current;
    series.origin = results::Origin::Automatic;
    series.end = results::SeriesEnd::Complete;
    series.plannedSteps = 2;
    series.module = job.module;
    series.meter = job.meter;
    results::Row measured;
    measured.channel = 5;
    measured.setValue = 10.0;
    measured.measured = 10.019089;
    measured.error = 0.019089;
    measured.limit = 0.02;
    measured.expanded = 0.00809;
    results::Row missing;
    missing.channel = 6;
    missing.setValue = 10.0;
    missing.limit = 0.02;
    missing.verdict = results::Verdict::NotMeasured;
    missing.whyNotMeasured = "overload";
    series.rows = {measured, missing};
    job.series.push_back(series);
    // Its sequence follows the series' own number 1, as both kinds of record share one order
    // within the job. The code 0xffff has to come back as 65535 and not as a negative 16-bit
    // number.
    results::CalibrationEvent point;
    point.sequence = 2;
    point.channel = 5;
    point.point = 1;
    point.code = 0xffff;
    point.stored = true;
    point.module = "VXI0::8::INSTR";
    job.calibrations.push_back(point);
    return job;
}

// The order of the members matters: the path needs the folder and the connection needs the path.
// They are destroyed in reverse, so the connection is closed before the folder goes.
class SqliteDatabase : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("results.db");
    std::unique_ptr<db::Connection> connection = db::openSqlite(path);
};

TEST_F(SqliteDatabase, MigratesOnceAndRefusesANewerVersionUntouched)
{
    db::migrate(*connection);
    // The second call finds the schema up to date and must change nothing. The table holds one row
    // for each version applied, so a repeated migration would show as a higher count below.
    db::migrate(*connection);
    EXPECT_EQ(db::versionOf(*connection), db::schemaVersion);
    EXPECT_EQ(db::integer(connection->query("SELECT COUNT(*) FROM schema_version").front().front()), db::schemaVersion);

    connection->exec("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{db::schemaVersion + 1}});
    try {
        db::migrate(*connection);
        FAIL() << "a newer database was taken";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.failure(), db::Failure::Refused);
        EXPECT_NE(std::string(e.what()).find("version " + std::to_string(db::schemaVersion + 1)), std::string::npos)
            << e.what();
    }
    // The refusal must leave the newer mark in place and not set the version back to the one this
    // program knows.
    EXPECT_EQ(db::versionOf(*connection), db::schemaVersion + 1);
}

TEST_F(SqliteDatabase, AJobReadsBackAsWrittenAndWritingAgainKeepsOneCopy)
{
    db::migrate(*connection);
    const results::Job job = sampleJob();
    const db::JobContext context{db::newJobId(), "bench-1", "p_tarvo 1.6.0", "", ""};
    db::putWholeJob(*connection, context, job);
    // Writing the same job under the same id again is what happens when it is unclear whether a
    // first attempt got through. It must succeed and leave one copy, so every count below is still
    // that of a single job.
    db::putWholeJob(*connection, context, job);

    auto jobs = connection->query("SELECT job_id, module_name, operator_name, ended_on FROM jobs_whole");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(db::text(jobs[0][1]), "VXI0::8::INSTR"); // no serial: the resource names it
    EXPECT_EQ(db::text(jobs[0][2]), "O'Neil; DROP TABLE jobs; --");
    EXPECT_TRUE(db::isNull(jobs[0][3]));

    auto rows = connection->query("SELECT channel, measured, expanded_uncertainty, verdict, decision, why_not_measured "
                                  "FROM series_rows ORDER BY row_index");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(db::real(rows[0][1]), 10.019089);
    EXPECT_EQ(db::real(rows[0][2]), 0.00809);
    // The error 0.019089 is within the limit 0.02, so the row conforms, although adding the
    // uncertainty 0.00809 would give 0.027179.
    EXPECT_EQ(db::text(rows[0][4]), "conforms");
    // A value that was not measured is stored as null, so it cannot be taken for a measured zero.
    // Its decision is an empty text and not null.
    EXPECT_TRUE(db::isNull(rows[1][1]));
    EXPECT_TRUE(db::isNull(rows[1][2]));
    EXPECT_EQ(db::text(rows[1][3]), "not measured");
    EXPECT_EQ(db::text(rows[1][4]), "");
    EXPECT_EQ(db::text(rows[1][5]), "overload");

    auto series = connection->query("SELECT end_state, verdict FROM series_whole");
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(db::text(series[0][0]), "complete");
    // The series ran to its end, but one of its two rows was not measured, so the verdict is
    // neither a pass nor a fail.
    EXPECT_EQ(db::text(series[0][1]), "series incomplete");
    auto calibration = connection->query("SELECT code, stored, withdrawn FROM calibrations_whole");
    ASSERT_EQ(calibration.size(), 1u);
    EXPECT_EQ(db::integer(calibration[0][0]), 0xffff);
    EXPECT_EQ(db::integer(calibration[0][1]), 1);
    EXPECT_EQ(db::integer(calibration[0][2]), 0);

    // A stopped calibration puts the point back: its withdrawal is added.
    results::CalibrationEvent withdrawn = job.calibrations.front();
    withdrawn.withdrawn = true;
    // The point already stored is put again with only its withdrawal changed. The whole view must
    // still show one calibration, now withdrawn, while the base table keeps the first record with
    // 0, as checked at the end of the test.
    db::putCalibration(*connection, context.jobId, withdrawn);
    calibration = connection->query("SELECT withdrawn FROM calibrations_whole");
    ASSERT_EQ(calibration.size(), 1u);
    EXPECT_EQ(db::integer(calibration[0][0]), 1);

    // The job ends: the same job, its end added.
    db::JobContext ended = context;
    ended.endedOn = "2026-12-15T11:00:00";
    ended.reportNumber = "TARVO-2026-0042";
    // The higher revision sets this record apart from the first one of the same job, and the whole
    // view then shows its end and report number. It is put twice, and the second time must add
    // nothing.
    ended.revision = 1;
    db::putJob(*connection, ended, job);
    db::putJob(*connection, ended, job);
    jobs = connection->query("SELECT ended_on, report_number FROM jobs_whole");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(db::text(jobs[0][0]), "2026-12-15T11:00:00");
    EXPECT_EQ(db::text(jobs[0][1]), "TARVO-2026-0042");
    // Added, never rewritten: the first record stands as it was stored.
    EXPECT_TRUE(db::isNull(connection->query("SELECT ended_on FROM jobs").at(0).at(0)));
    EXPECT_EQ(db::integer(connection->query("SELECT withdrawn FROM calibrations").at(0).at(0)), 0);
}

// A database of the first version, whose records were completed in place,
// reads the same after the upgrade, and takes the new kind of record.
TEST_F(SqliteDatabase, AnOlderDatabaseReadsTheSameAfterItsUpgrade)
{
    // Stops at version 1, so the job below is written into tables as they were before the upgrade.
    db::migrate(*connection, 1);
    results::Job job = sampleJob();
    for (results::Series &series : job.series)
        series.end = results::SeriesEnd::Open; // as the first version stored a series at its start
    const db::JobContext context{db::newJobId(), "bench-1", "p_tarvo 1.5.0", "2026-12-01T10:00:00+03:00",
                                 "TARVO-2026-0007"};
    db::putWholeJob(*connection, context, job);
    // Completes the records by overwriting them, the way the first version did, so the old tables
    // hold the final state with no added records beside it.
    connection->exec("UPDATE series SET end_state = 'stopped', verdict = 'fail'");
    connection->exec("UPDATE calibrations SET withdrawn = 1");

    db::migrate(*connection);
    EXPECT_EQ(db::versionOf(*connection), db::schemaVersion);
    const std::vector<db::Row> jobs = connection->query("SELECT ended_on, report_number FROM jobs_whole");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(db::text(jobs[0][0]), "2026-12-01T10:00:00+03:00");
    EXPECT_EQ(db::text(jobs[0][1]), "TARVO-2026-0007");
    // The old in-place values have to show through the new view, even though no separate end was
    // ever stored for this series.
    EXPECT_EQ(connection->query("SELECT end_state, verdict FROM series_whole"),
              (std::vector<db::Row>{{std::string("stopped"), std::string("fail")}}));
    EXPECT_EQ(db::integer(connection->query("SELECT withdrawn FROM calibrations_whole").at(0).at(0)), 1);

    db::JobContext later = context;
    // A later revision added after the upgrade must win over the report number that the old record
    // carries in itself.
    later.revision = 1;
    later.reportNumber = "TARVO-2026-0008";
    db::putJob(*connection, later, job);
    EXPECT_EQ(db::text(connection->query("SELECT report_number FROM jobs_whole").at(0).at(0)), "TARVO-2026-0008");
}

TEST_F(SqliteDatabase, AFailedTransactionLeavesNothing)
{
    db::migrate(*connection);
    EXPECT_THROW(db::transaction(*connection,
                                 [&] {
                                     // The job itself goes in without trouble; only the statement
                                     // after it fails. The error has to leave transaction() and
                                     // the job has to be rolled back with it, hence the count of
                                     // 0.
                                     db::putJob(*connection, {"a", "b", "c", "", ""}, sampleJob());
                                     connection->exec("INSERT INTO no_such_table VALUES (1)");
                                 }),
                 db::Error);
    EXPECT_EQ(db::integer(connection->query("SELECT COUNT(*) FROM jobs").front().front()), 0);
}

TEST_F(SqliteDatabase, AnotherWriterHoldingTheFileIsToldAsLocked)
{
    db::migrate(*connection);
    auto other = db::openSqlite(path, 0);
    // The second connection holds the file, so the transaction below cannot get its lock. This
    // must be told as a passing trouble, for which trying again makes sense, unlike a refusal.
    other->exec("BEGIN EXCLUSIVE");
    try {
        db::transaction(*connection, [&] { db::putJob(*connection, {"a", "b", "c", "", ""}, sampleJob()); });
        FAIL() << "wrote past another writer's lock";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.failure(), db::Failure::Locked) << e.what();
        EXPECT_TRUE(e.passing());
    }
    other->commit();
    // The same connection has to work once the lock is gone, which also shows that the failed
    // attempt left no transaction open. The count of 1 means that attempt stored nothing.
    db::transaction(*connection, [&] { db::putJob(*connection, {"a", "b", "c", "", ""}, sampleJob()); });
    EXPECT_EQ(db::integer(connection->query("SELECT COUNT(*) FROM jobs").front().front()), 1);
}

// Under the Russian locale of these tests: a real, and a real stored as
// text, come back exactly; a cell that is no number is an error, not a crash.
TEST_F(SqliteDatabase, NumbersReadBackExactlyAndABadCellIsAnError)
{
    connection->exec("CREATE TABLE t (k INTEGER, d REAL, s TEXT)");
    connection->exec("INSERT INTO t (k, d, s) VALUES ($1, $2, $3)", {std::int64_t{1}, 1.2e-05, std::string("1.2e-05")});
    connection->exec("INSERT INTO t (k, d, s) VALUES ($1, $2, $3)", {std::int64_t{2}, -0.5, std::string("x")});
    const std::vector<db::Row> rows = connection->query("SELECT d, s FROM t ORDER BY k");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(db::real(rows[0][0]), 1.2e-05);
    // The Russian locale writes a decimal comma, so a conversion that follows the locale would
    // stop at the point in 1.2e-05 and give 1.
    EXPECT_EQ(db::real(rows[0][1]), 1.2e-05);
    EXPECT_EQ(db::text(rows[0][0]), "1.2e-05");
    EXPECT_THROW(db::real(rows[1][1]), db::Error);
    EXPECT_THROW(db::integer(rows[1][1]), db::Error);
}

TEST(SqliteOpen, AFileThatCannotBeOpenedIsUnavailable)
{
    TempDir dir;
    try {
        // SQLite creates a missing file but not a missing folder, so this open fails for certain.
        // The message must name the path, so that the user can see which file is meant.
        db::openSqlite(dir.file("no-such-folder/results.db"));
        FAIL();
    } catch (const db::Error &e) {
        EXPECT_EQ(e.failure(), db::Failure::Unavailable);
        EXPECT_NE(std::string(e.what()).find("no-such-folder/results.db"), std::string::npos) << e.what();
    }
}

TEST(JobId, IsARandomVersion4Uuid)
{
    // The fixed 4 opens the third group as the version, and the fourth group starts with 8, 9, a
    // or b as the variant. The whole string has to match, in lower case.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string a = db::newJobId(), b = db::newJobId();
    EXPECT_TRUE(std::regex_match(a, uuid)) << a;
    EXPECT_NE(a, b);
}

} // namespace
