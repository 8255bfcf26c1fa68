// The recorder on both engines (an SQLite file; a PostgreSQL server the test
// starts): a job's events as the journal tells them end up in the database
// exactly as the finished job written at once would, trouble is told once
// and what was held back is stored when it ends, what the database refuses
// is counted, and closing never waits for a server that hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "panel/database/recorder.h"
#include "panel/database/schema.h"
#include "temp_dir.h"
#include "tests/support/postgres_server.h"

namespace {

using News = db::RecorderNews;
using testsupport::PostgresServer;

enum class Engine { Sqlite, Postgres };

// GoogleTest puts this after the test's name, so a failure shows the engine it happened on, as in
// EveryEventIsStoredAsTheFinishedJobWouldBe/Postgres.
std::string engineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

// What the recorder told, in order.
class Heard {
public:
    // The returned function keeps a pointer to this object, so a Heard has to outlive the recorder
    // it is given to. In the fixture it is a member, while each recorder is a local of the test
    // body and goes first.
    db::Recorder::Tell tell()
    {
        return [this](const News &news) {
            std::lock_guard lock(mutex_);
            news_.push_back(news);
            changed_.notify_all();
        };
    }
    // Waits (the test's own time limit is the guard) for the n-th news of a kind.
    void waitFor(News::Kind kind, int n = 1)
    {
        std::unique_lock lock(mutex_);
        // The condition is checked under the lock before the first sleep, so news that came before
        // the call counts too. It asks for at least n, not exactly n; tests that need an exact
        // number check count() afterwards.
        changed_.wait(lock, [&] { return countLocked(kind) >= n; });
    }
    int count(News::Kind kind)
    {
        std::lock_guard lock(mutex_);
        return countLocked(kind);
    }
    // Hands out a copy, so a test can go through it unlocked while more news may still arrive.
    std::vector<News> all()
    {
        std::lock_guard lock(mutex_);
        return news_;
    }

private:
    // The caller must already hold mutex_. The mutex is not recursive, which is why waitFor() uses
    // this in its condition and not count().
    int countLocked(News::Kind kind) const
    {
        return static_cast<int>(
            std::count_if(news_.begin(), news_.end(), [&](const News &n) { return n.kind == kind; }));
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<News> news_;
};

// Builds a measured row whose error and verdict follow from its values. For example row(5, 1.0,
// 1.019, 0.02) has the error 0.019, which is within 0.02, so it passes; an error equal to the
// limit passes as well.
results::Row row(int channel, double set, double measured, double limit)
{
    results::Row r;
    r.channel = channel;
    r.setValue = set;
    r.measured = measured;
    r.error = measured - set;
    r.limit = limit;
    r.verdict = std::abs(r.error) <= limit ? results::Verdict::Pass : results::Verdict::Fail;
    r.expanded = 1e-5;
    return r;
}

// One journal feeds two databases: the recorder under test listens to it and writes to location,
// and asWrittenAtOnce() writes its finished job to reference. Equal contents of the two mean that
// recording event by event lost, doubled or changed nothing that contents() reads.
class Recording : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::Postgres) {
            // Checked before a server is made: the skip returns from SetUp, and the test body is
            // then not run.
            const std::string unavailable = PostgresServer::unavailable();
            if (!unavailable.empty())
                GTEST_SKIP() << unavailable;
            server = std::make_unique<PostgresServer>();
            ASSERT_EQ(server->problem(), "");
            location = db::locationOf(server->createDatabase("results"), "");
            reference = db::locationOf(server->createDatabase("reference"), "");
        } else {
            location = db::locationOf("sqlite:" + dir.file("results.db"), "");
            reference = db::locationOf("sqlite:" + dir.file("reference.db"), "");
        }
        // The last two fields, the end of the job and its report number, stay empty here. Tests
        // that need them fill them in on a copy, because the recorder gets this context while the
        // job is still running.
        context = {db::newJobId(), "bench-1", "p_tarvo test", "", ""};
        // The header, the module and the meter are entered before any recorder listens, so the
        // recorder is not told of them as events and has to take them from the job itself.
        results::Job &job = journal.header();
        job.startedOn = "2026-12-15T10:00:00";
        job.pointsFile = "tarvopoints.ini";
        job.limits = {0.002, 0.002, 0.02};
        job.protocolFile = "/work/tarvo.log";
        job.certificate.operatorName = "Иванов И. И.";
        journal.moduleInUse({"TARVO", "SN-1", "1.03", "VXI0::8::INSTR"});
        journal.meterInUse({"HP E1412", "VXI0::9::INSTR", "E1412A"});
    }

    // Call it before the events that are to be recorded, since the listener is added only here.
    // The journal is given a bare pointer while the test owns the recorder, so the test must not
    // add to the journal once the recorder is gone.
    std::unique_ptr<db::Recorder> recorder(db::Recorder::Timing timing = {1, 0.02, 0.2})
    {
        auto r = std::make_unique<db::Recorder>(location, context, heard.tell(), timing);
        journal.addListener(r.get());
        return r;
    }

    // Records a complete series with as many rows as planned steps. The error grows with the
    // channel, c * 1e-4: channel 16 measures 10.0016, an error of 0.0016 against the limit 0.002,
    // so the series of up to 16 channels used here pass throughout.
    void voltageSeries(int channels, int firstChannel = 1)
    {
        journal.beginSeries(results::Quantity::Voltage, results::Origin::Automatic, channels);
        for (int c = firstChannel; c < firstChannel + channels; ++c)
            journal.addRow(results::Quantity::Voltage, row(c, 10.0, 10.0 + c * 1e-4, 0.002));
        journal.endSeries(results::SeriesEnd::Complete);
    }

    // Every table, ordered by its keys, the job's name left out.
    static std::vector<db::Row> contents(const db::Location &where)
    {
        // A connection of its own sees only what has been committed, so rows the recorder has
        // written but not yet committed would be missing from the comparison.
        auto c = db::open(where);
        std::vector<db::Row> all;
        const char *const tables[] = {
            "SELECT started_on, ended_on, bench, software, module_name, module_serial, meter_kind, points_file, "
            "limit_voltage_below_2v, limit_current, protocol_file, operator_name, report_number FROM jobs_whole",
            "SELECT number, sequence, quantity, origin, started_at, ended_at, end_state, end_where, planned_steps, "
            "module_name, meter_name, verdict FROM series_whole ORDER BY number",
            "SELECT series_number, row_index, channel, set_value, measured, error, limit_value, verdict, "
            "why_not_measured, expanded_uncertainty, decision FROM series_rows ORDER BY series_number, row_index",
            "SELECT sequence, at_seconds, origin, module_name, channel, range_index, point, nominal, measured, code, "
            "stored, why_skipped, withdrawn FROM calibrations_whole ORDER BY sequence",
            "SELECT sequence, at_seconds, module_name, written, status FROM flash_writes ORDER BY sequence",
        };
        for (const char *sql : tables) {
            // The query's text goes in as a row before its results. It keeps the tables apart in
            // the flat list, so a row missing from one table cannot be made up for by the next,
            // and it shows in a failure which table differs.
            all.push_back({std::string(sql)});
            for (db::Row &r : c->query(sql))
                all.push_back(std::move(r));
        }
        return all;
    }

    // The finished job written at once, as the reference.
    std::vector<db::Row> asWrittenAtOnce(const db::JobContext &finished)
    {
        // The reference starts out empty, so its tables must be made before the job is put in. The
        // job is read from the journal at the time of the call, including changes a test has made
        // to it through header().
        auto c = db::open(reference);
        db::migrate(*c);
        db::putWholeJob(*c, finished, journal.job());
        return contents(reference);
    }

    // The SQLite file held by another writer; the server taken down.
    void takeAway()
    {
        // The open exclusive transaction keeps other connections from writing for as long as
        // holder has not committed. In the other branch a failed ASSERT leaves only this helper,
        // so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test too.
        if (GetParam() == Engine::Sqlite) {
            holder = db::open(location);
            holder->exec("BEGIN EXCLUSIVE");
        } else {
            ASSERT_TRUE(server->stop()) << server->log();
        }
    }
    void giveBack()
    {
        // holder is set only in the SQLite branch of takeAway(), so it tells which way the
        // database was taken. The commit ends a transaction that changed nothing and thereby
        // releases the file.
        if (holder)
            holder->commit();
        else
            ASSERT_TRUE(server->start()) << server->log();
    }

    // Declared first and so destroyed last: the folder with the SQLite files outlives the holder
    // connection that may still have one of them open.
    TempDir dir;
    std::unique_ptr<PostgresServer> server;
    std::unique_ptr<db::Connection> holder; // holds the SQLite file while taken away
    db::Location location, reference;
    db::JobContext context;
    results::Journal journal;
    Heard heard;
};

TEST_P(Recording, EveryEventIsStoredAsTheFinishedJobWouldBe)
{
    double clock = 0.0;
    // Each reading is half a second after the one before, so events get distinct, repeatable times
    // and a time stored with the wrong event would show. The reference is written from the same
    // journal and carries the same times.
    journal.setClock([&] { return clock += 0.5; });
    auto r = recorder();
    voltageSeries(16);
    results::CalibrationEvent point;
    point.origin = results::CalibrationOrigin::Automatic;
    point.channel = 3;
    point.range = 1;
    point.point = 2;
    point.nominal = 5.0;
    point.measured = 5.0001;
    point.code = 40000;
    point.stored = true;
    journal.addCalibration(point);
    // The same point again for another channel. Withdrawing one calibration then has to mark this
    // later one and leave the point of channel 3 standing.
    point.channel = 4;
    journal.addCalibration(point);
    journal.withdrawCalibrations(1); // the second point put back: its calibration was stopped
    journal.addFlash(true, 0);
    results::Row missing;
    missing.channel = 4;
    missing.setValue = 1.0;
    missing.limit = 0.02;
    missing.verdict = results::Verdict::NotMeasured;
    // Cyrillic letters, quotes and a semicolon have to come back unchanged, which they would not
    // if the text were pasted into the SQL statement.
    missing.whyNotMeasured = "перегрузка; 'quoted'";
    journal.addRow(results::Quantity::Current, missing); // a manual series of its own
    journal.addRow(results::Quantity::Current, row(5, 1.0, 1.019, 0.02));
    journal.endSeries(results::SeriesEnd::Stopped, "точка 1.0000 мА, канал 6");
    journal.beginSeries(results::Quantity::Voltage, results::Origin::Automatic, 4); // no row: never stored
    journal.endSeries(results::SeriesEnd::Stopped, "точка 1 В, канал 1");
    // The end of the job and its report number reach the recorder as two separate events after the
    // rows, while the reference gets both at once in its context. The two must still read the
    // same.
    r->jobEnded(journal.job(), "2026-12-15T10:30:00");
    r->reportNumbered(journal.job(), "TARVO-2026-0007");
    ASSERT_TRUE(r->drain(60.0));
    EXPECT_FALSE(r->unstored().any());

    db::JobContext finished = context;
    finished.endedOn = "2026-12-15T10:30:00";
    finished.reportNumber = "TARVO-2026-0007";
    // The series without rows is the last in the job. It is taken out here, after the recorder has
    // drained, so that the reference is written without it, just as the recorder is expected to
    // have left it out.
    journal.header().series.pop_back();
    EXPECT_EQ(contents(location), asWrittenAtOnce(finished));
    // Nothing went wrong, so nothing may have been told.
    EXPECT_TRUE(heard.all().empty());
}

TEST_P(Recording, ARunThatMeasuresNothingLeavesNoJob)
{
    auto r = recorder();
    journal.beginSeries(results::Quantity::Voltage, results::Origin::Automatic, 192);
    journal.endSeries(results::SeriesEnd::Stopped, "точка 10 В, канал 1");
    r->jobEnded(journal.job(), "2026-12-15T10:30:00");
    ASSERT_TRUE(r->drain(60.0));
    r->close();
    auto c = db::open(location);
    // The recorder may have had no reason to create the tables, and the count below would fail
    // without them. Migrating makes sure they are there and adds no job.
    db::migrate(*c);
    EXPECT_EQ(db::integer(c->query("SELECT COUNT(*) FROM jobs").at(0).at(0)), 0);
}

// The SQLite file held by another writer; the server taken down. Told once,
// however many records wait; stored once it ends, each exactly once.
TEST_P(Recording, TroubleIsToldOnceAndWhatWaitedIsStoredWhenItEnds)
{
    auto r = recorder();
    voltageSeries(2);
    // The first series is stored before the database is taken away, so the trouble strikes a
    // recorder that is already at work and not one that has yet to open its database.
    ASSERT_TRUE(r->drain(60.0));
    ASSERT_NO_FATAL_FAILURE(takeAway());
    voltageSeries(16, 1);
    // The trouble has to be told before the next series is added. Those rows then arrive while it
    // lasts, and a recorder that told of every failed attempt would be caught by the count of one
    // below.
    heard.waitFor(News::Kind::Trouble);
    voltageSeries(16, 1);
    // Draining gives up after half a second and returns false, because records are still waiting.
    // They count as unstored until the database is back.
    EXPECT_FALSE(r->drain(0.5));
    EXPECT_TRUE(r->unstored().rows > 0);
    ASSERT_NO_FATAL_FAILURE(giveBack());
    ASSERT_TRUE(r->drain(60.0));
    r->jobEnded(journal.job(), "2026-12-15T10:30:00");
    ASSERT_TRUE(r->drain(60.0));

    EXPECT_EQ(heard.count(News::Kind::Trouble), 1);
    EXPECT_EQ(heard.count(News::Kind::Back), 1);
    const std::vector<News> news = heard.all();
    // One Trouble and one Back make up the whole list, so no other kind of news was told, and the
    // first entry must be the trouble.
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0].where, location.shown);
    EXPECT_EQ(news[0].jobId, context.jobId);
    EXPECT_NE(news[0].reason, "");
    db::JobContext finished = context;
    finished.endedOn = "2026-12-15T10:30:00";
    // Equal contents also rule out doubles: a record stored again after the interruption would add
    // a row or break the order.
    EXPECT_EQ(contents(location), asWrittenAtOnce(finished));
}

// A trigger that refuses every row of channel 13.
void refuseChannel13(const db::Location &location, Engine engine)
{
    auto c = db::open(location);
    // The trigger needs its table, so the schema is put in place before the recorder first opens
    // the database.
    db::migrate(*c);
    if (engine == Engine::Sqlite)
        c->exec("CREATE TRIGGER no_13 BEFORE INSERT ON series_rows WHEN NEW.channel = 13 "
                "BEGIN SELECT RAISE(ABORT, 'channel 13 is not taken'); END");
    else {
        c->exec("CREATE FUNCTION no_13() RETURNS trigger AS $$ BEGIN IF NEW.channel = 13 THEN "
                "RAISE EXCEPTION 'channel 13 is not taken'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        c->exec("CREATE TRIGGER no_13 BEFORE INSERT ON series_rows FOR EACH ROW EXECUTE FUNCTION no_13()");
    }
}

TEST_P(Recording, WhatTheDatabaseRefusesIsCountedAndTheRestStored)
{
    refuseChannel13(location, GetParam());
    auto r = recorder();
    // The first series waits behind a held database, so it is stored as one
    // backlog: the refused row must not take the others with it.
    ASSERT_NO_FATAL_FAILURE(takeAway());
    voltageSeries(16);
    // By now the recorder has met the held database and the whole series is already in the
    // journal, so giving the file or server back releases a backlog and not single rows.
    heard.waitFor(News::Kind::Trouble);
    ASSERT_NO_FATAL_FAILURE(giveBack());
    ASSERT_TRUE(r->drain(60.0));
    voltageSeries(16);
    ASSERT_TRUE(r->drain(60.0));
    // Channel 13 is refused once in each of the two series, yet the refusal is told only once. The
    // second refusal shows only in the count of unstored rows.
    EXPECT_EQ(heard.count(News::Kind::Refused), 1);
    const std::vector<News> news = heard.all();
    const auto refused =
        std::find_if(news.begin(), news.end(), [](const News &n) { return n.kind == News::Kind::Refused; });
    ASSERT_NE(refused, news.end());
    EXPECT_NE(refused->reason.find("channel 13 is not taken"), std::string::npos) << refused->reason;
    const db::Unstored unstored = r->unstored();
    // Two series of 16 rows make 32; channel 13 is refused in both, which leaves 30 rows stored
    // and 2 counted. The series themselves are not refused, so both are there.
    EXPECT_EQ(unstored.rows, 2);
    EXPECT_EQ(db::unstoredText(unstored), "2 строки серий");
    auto c = db::open(location);
    EXPECT_EQ(db::integer(c->query("SELECT COUNT(*) FROM series_rows").at(0).at(0)), 30);
    EXPECT_EQ(db::integer(c->query("SELECT COUNT(*) FROM series").at(0).at(0)), 2);
}

TEST_P(Recording, ANewerDatabaseIsNotUsedAndLeftAsItIs)
{
    {
        auto c = db::open(location);
        db::migrate(*c);
        // Marks the database as one version newer than this program knows. The block closes the
        // connection before the recorder opens its own.
        c->exec("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{db::schemaVersion + 1}});
    }
    const std::vector<db::Row> before = contents(location);
    auto r = recorder();
    voltageSeries(3);
    heard.waitFor(News::Kind::NotUsed);
    journal.addFlash(true, 0);
    r->jobEnded(journal.job(), "2026-12-15T10:30:00");
    // Draining succeeds although nothing was stored: records for a database that is not used do
    // not wait for it but are counted as unstored.
    EXPECT_TRUE(r->drain(60.0));
    r->close();
    // The flash write and the end of the job came after the news and must not bring it a second
    // time.
    EXPECT_EQ(heard.all().size(), 1u);
    EXPECT_NE(heard.all().at(0).reason.find("version 2"), std::string::npos) << heard.all().at(0).reason;
    // Everything the journal told is named: the job, the one series, its three rows and the flash
    // write, including what came after the database had been turned down.
    EXPECT_EQ(db::unstoredText(r->unstored()), "сведения о работе, 1 серия, 3 строки серий, 1 запись во флеш-память");
    EXPECT_EQ(contents(location), before);
}

// A server that stops answering mid-statement: closing interrupts the wait,
// whatever the connection's own time, and names what was not stored.
class RecordingOnAServer : public Recording {};

TEST_P(RecordingOnAServer, ClosingDoesNotWaitForAServerThatHangs)
{
    auto r = recorder({600, 0.02, 0.2});
    voltageSeries(1);
    // The connection must be up and the first series stored while the server still answers, so
    // that the freeze catches the recorder in the middle of its work.
    ASSERT_TRUE(r->drain(60.0));
    server->freeze(true);
    voltageSeries(4);
    EXPECT_FALSE(r->drain(0.5));
    // Called while the server is still frozen, which is the point of the test. The server is
    // thawed only after close() has returned, so an answer from it cannot be what ended the wait.
    r->close();
    server->freeze(false);
    EXPECT_EQ(r->unstored().rows, 4);
    EXPECT_EQ(r->stored(), 3); // the series, its row, its end
}

INSTANTIATE_TEST_SUITE_P(BothEngines, Recording, ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);
// Tests belong to the suite they are written for, so this runs only the hanging server's test and
// does not repeat those of Recording.
INSTANTIATE_TEST_SUITE_P(Server, RecordingOnAServer, ::testing::Values(Engine::Postgres), engineName);

TEST(UnstoredText, CountsInRussian)
{
    // Russian picks the noun's form by the last digits: 1 takes the singular, 2 to 4 a second
    // form, the rest a third. 11 to 14 take the third form in spite of their last digit, also
    // within 111 and 112, while 21 and 1001 go with 1.
    const struct {
        int n;
        const char *text;
    } cases[] = {{1, "1 строка серии"},    {2, "2 строки серий"},    {4, "4 строки серий"},
                 {5, "5 строк серий"},     {11, "11 строк серий"},   {12, "12 строк серий"},
                 {14, "14 строк серий"},   {21, "21 строка серии"},  {22, "22 строки серий"},
                 {111, "111 строк серий"}, {112, "112 строк серий"}, {1001, "1001 строка серии"}};
    for (const auto &c : cases) {
        db::Unstored u;
        u.rows = c.n;
        EXPECT_EQ(db::unstoredText(u), c.text);
    }
    // Every kind at once, each with its own noun and in a fixed order. In the cases above the
    // kinds left at zero are not mentioned.
    db::Unstored all;
    all.job = true;
    all.series = 2;
    all.rows = 12;
    all.calibrations = 3;
    all.flashes = 1;
    EXPECT_EQ(db::unstoredText(all),
              "сведения о работе, 2 серии, 12 строк серий, 3 точки калибровки, 1 запись во флеш-память");
}

} // namespace
