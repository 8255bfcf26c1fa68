// The results database on a real PostgreSQL server started by the test, on a
// Unix socket in a temporary folder: values go in and come back exactly,
// failures are told apart the way the recorder acts on them, a server that
// hangs is given up or interrupted, benches that start at once take turns at
// creating the tables, and a password is never shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <thread>
#include <vector>

#include "panel/database/connection.h"
#include "panel/database/location.h"
#include "panel/database/schema.h"
#include "temp_dir.h"
#include "tests/support/postgres_server.h"

namespace {

using testsupport::PostgresServer;

class Postgres : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string unavailable = PostgresServer::unavailable();
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        server = std::make_unique<PostgresServer>(options());
        ASSERT_EQ(server->problem(), "");
        conninfo = server->createDatabase("results");
    }
    virtual PostgresServer::Options options() const { return {}; }

    std::unique_ptr<db::Connection> open(int timeoutSeconds = 3) { return db::openPostgres(conninfo, timeoutSeconds); }

    std::unique_ptr<PostgresServer> server;
    std::string conninfo;
};

db::Failure failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const db::Error &e) {
        return e.failure();
    }
    ADD_FAILURE() << "no failure";
    return db::Failure::Refused;
}

TEST_F(Postgres, ValuesGoInAndComeBackExactly)
{
    auto c = open();
    c->exec("CREATE TABLE t (k INTEGER, i BIGINT, d DOUBLE PRECISION, s TEXT, n DOUBLE PRECISION)");
    const std::string hostile = "O'Neil\"; DROP TABLE t; -- $1 \\ «канал» \t end";
    const std::vector<db::Values> rows = {
        {std::int64_t{1}, std::numeric_limits<std::int64_t>::max(), 0.1 + 0.2, hostile, db::Value{}},
        {std::int64_t{2}, std::numeric_limits<std::int64_t>::min(), -1e-300, std::string(), 5e-324},
        {std::int64_t{3}, std::int64_t{0}, std::numeric_limits<double>::max(), std::string("x"),
         std::numeric_limits<double>::infinity()},
        // An error of 12 µV: a decimal comma once made it 1.
        {std::int64_t{4}, std::int64_t{-1}, 1.2e-05, std::string("1,5"), -1.2e-05},
    };
    for (const db::Values &row : rows)
        db::transaction(*c, [&] { c->exec("INSERT INTO t (k, i, d, s, n) VALUES ($1, $2, $3, $4, $5)", row); });
    const std::vector<db::Row> back = c->query("SELECT k, i, d, s, n FROM t ORDER BY k");
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t column = 0; column < rows[r].size(); ++column)
            EXPECT_EQ(back[r][column], rows[r][column]) << "row " << r << ", column " << column;
    // The text stayed data: the table is there, with its three rows.
    EXPECT_EQ(db::integer(c->query("SELECT COUNT(*) FROM t WHERE s = $1", {hostile}).at(0).at(0)), 1);
}

TEST_F(Postgres, FailuresAreToldApartAsTheRecorderActsOnThem)
{
    auto holder = open();
    auto waiter = open(1);
    // Another bench holds the lock: Locked, worth another try.
    holder->begin();
    holder->query("SELECT pg_advisory_xact_lock(42)");
    EXPECT_EQ(failureOf([&] { db::transaction(*waiter, [&] { waiter->query("SELECT pg_advisory_xact_lock(42)"); }); }),
              db::Failure::Locked);
    holder->rollback();
    // A statement the server refuses: no use trying again, but the
    // connection goes on.
    EXPECT_EQ(failureOf([&] { waiter->exec("INSERT INTO no_such_table VALUES ($1)", {std::int64_t{1}}); }),
              db::Failure::Refused);
    EXPECT_TRUE(waiter->alive());
    EXPECT_EQ(db::integer(waiter->query("SELECT $1::integer + 1", {std::int64_t{41}}).at(0).at(0)), 42);
    // The server taken down: Unavailable, and the connection is spent.
    ASSERT_TRUE(server->stop()) << server->log();
    EXPECT_EQ(failureOf([&] { waiter->query("SELECT 1"); }), db::Failure::Unavailable);
    EXPECT_FALSE(waiter->alive());
    EXPECT_EQ(failureOf([&] { open(1); }), db::Failure::Unavailable);
    ASSERT_TRUE(server->start()) << server->log();
    EXPECT_EQ(db::integer(open()->query("SELECT 7").at(0).at(0)), 7);
}

// A server that hangs holds no one: a statement gives up at the
// connection's time, and another thread can end the wait at once.
TEST_F(Postgres, AServerThatHangsIsGivenUpOrInterrupted)
{
    auto waiting = open(1);
    auto interrupted = open(1);
    server->freeze(true);
    EXPECT_EQ(failureOf([&] { waiting->query("SELECT 1"); }), db::Failure::Unavailable);
    EXPECT_FALSE(waiting->alive());
    auto pending = std::async(std::launch::async, [&] { return failureOf([&] { interrupted->query("SELECT 2"); }); });
    interrupted->interrupt();
    EXPECT_EQ(pending.get(), db::Failure::Unavailable);
    EXPECT_EQ(failureOf([&] { open(1); }), db::Failure::Unavailable);
    server->freeze(false);
}

TEST_F(Postgres, BenchesStartingAtOnceTakeTurnsAtMakingTheTables)
{
    constexpr int benches = 6;
    std::vector<std::future<std::string>> started;
    started.reserve(benches);
    for (int i = 0; i < benches; ++i)
        started.push_back(std::async(std::launch::async, [&] {
            try {
                db::migrate(*open(10));
                return std::string();
            } catch (const std::exception &e) {
                return std::string(e.what());
            }
        }));
    for (auto &bench : started)
        EXPECT_EQ(bench.get(), "");
    auto c = open();
    EXPECT_EQ(db::versionOf(*c), db::schemaVersion);
    // Each step once.
    EXPECT_EQ(db::integer(c->query("SELECT COUNT(*) FROM schema_version").at(0).at(0)), db::schemaVersion);
}

TEST_F(Postgres, ANewerDatabaseIsRefusedAndLeftAsItIs)
{
    auto c = open();
    c->exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
    c->exec("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{db::schemaVersion + 1}});
    c->exec("CREATE TABLE jobs (job_id TEXT, shape TEXT)");
    c->exec("INSERT INTO jobs VALUES ('a', 'of a newer version')");
    const auto tables = [&] {
        return c->query("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' "
                        "ORDER BY table_name");
    };
    const std::vector<db::Row> before = tables();
    try {
        db::migrate(*open());
        FAIL() << "a newer database was taken";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.failure(), db::Failure::Refused);
        EXPECT_NE(std::string(e.what()).find("version " + std::to_string(db::schemaVersion + 1)), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(tables(), before);
    EXPECT_EQ(c->query("SELECT job_id, shape FROM jobs"),
              (std::vector<db::Row>{{std::string("a"), std::string("of a newer version")}}));
}

class PostgresWithPassword : public Postgres {
protected:
    PostgresServer::Options options() const override { return {true, ""}; }
};

// The password lives in a password file, as libpq reads it; it shows nowhere.
TEST_F(PostgresWithPassword, APasswordIsNeverShown)
{
    TempDir dir;
    const std::string passfile = dir.file("pgpass");
    writeBytes(passfile, "*:*:*:*:" + server->password() + "\n");
    ASSERT_EQ(::chmod(passfile.c_str(), 0600), 0);
    const std::string withPassword = conninfo + " password=" + server->password();
    auto c = db::openPostgres(withPassword);
    EXPECT_EQ(c->where().find(server->password()), std::string::npos) << c->where();
    EXPECT_NE(c->where().find("dbname=results"), std::string::npos) << c->where();

    for (const std::string &given :
         {withPassword, "postgresql://tarvo:" + server->password() + "@/results?host=" + server->folder(),
          conninfo + " sslpassword=" + server->password()}) {
        const db::Location location = db::locationOf(given, "x.db");
        EXPECT_EQ(location.kind, db::Location::Kind::Unusable) << location.shown;
        EXPECT_EQ(location.problem.find(server->password()), std::string::npos);
        EXPECT_EQ(location.shown.find(server->password()), std::string::npos);
        EXPECT_EQ(db::conninfoShown(given).find(server->password()), std::string::npos);
    }
    // Unreadable, with the password where libpq's own message would quote it.
    const db::Location garbled = db::locationOf(conninfo + " password=ab " + server->password(), "x.db");
    EXPECT_EQ(garbled.kind, db::Location::Kind::Unusable);
    EXPECT_EQ(garbled.problem.find(server->password()), std::string::npos) << garbled.problem;

    try {
        db::openPostgres(conninfo, 3);
        FAIL() << "connected without a password";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.failure(), db::Failure::Unavailable);
    }
    ::setenv("PGPASSFILE", passfile.c_str(), 1);
    const db::Location location = db::locationOf(conninfo, "x.db");
    ASSERT_EQ(location.kind, db::Location::Kind::Postgres);
    EXPECT_EQ(db::integer(db::open(location)->query("SELECT 3").at(0).at(0)), 3);
    ::unsetenv("PGPASSFILE");
}

class PostgresOverTls : public Postgres {
protected:
    PostgresServer::Options options() const override { return {false, "tarvo-db.test"}; }

    // The server as a bench on another machine names it: by a network name
    // (connected to this machine's loopback address, which libpq does
    // without asking the name service), with the lab's authority.
    std::string named(const std::string &host) const
    {
        return "host=" + host + " hostaddr=127.0.0.1 port=" + std::to_string(server->port()) +
            " dbname=results user=tarvo sslrootcert=" + server->caFile();
    }
};

// A server not on this machine is reached over TLS with its certificate
// verified, unless the address says otherwise, and then that is told.
TEST_F(PostgresOverTls, AServerOnAnotherMachineIsVerifiedUnlessTheAddressSaysOtherwise)
{
    const db::Location verified = db::locationOf(named("tarvo-db.test"), "x.db");
    ASSERT_EQ(verified.kind, db::Location::Kind::Postgres);
    EXPECT_NE(verified.shown.find("sslmode=verify-full"), std::string::npos) << verified.shown;
    EXPECT_EQ(verified.weakTls, "");
    auto c = db::open(verified);
    EXPECT_EQ(db::text(c->query("SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()").at(0).at(0)), "true");

    // The certificate was made for another name: refused, and says why.
    try {
        db::open(db::locationOf(named("bench-db.test"), "x.db"));
        FAIL() << "connected to a server whose certificate names another";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.failure(), db::Failure::Unavailable);
        // libpq's own words, in the locale's language: both names are in them.
        const std::string why = e.what();
        EXPECT_NE(why.find("\"tarvo-db.test\""), std::string::npos) << why;
        EXPECT_NE(why.find("\"bench-db.test\""), std::string::npos) << why;
    }

    const db::Location weak = db::locationOf(named("tarvo-db.test") + " sslmode=require", "x.db");
    EXPECT_NE(weak.weakTls.find("sslmode=require"), std::string::npos);
    EXPECT_EQ(db::integer(db::open(weak)->query("SELECT 2").at(0).at(0)), 2);

    // This machine's socket needs no certificate.
    const db::Location socket = db::locationOf(conninfo, "x.db");
    EXPECT_EQ(socket.shown.find("sslmode"), std::string::npos) << socket.shown;
    EXPECT_EQ(socket.weakTls, "");
}

} // namespace
