// The real program, headless under the unattended script on the simulated
// bench, storing its results in a database of the test's own: an SQLite file,
// or a PostgreSQL server the test starts. Every row stored equals the CSV
// file's; the faults of a lab are made for real (a server taken down and
// brought back, or down for good; a file another program holds; a full disk;
// a database of a newer program; a password in the address) and what the
// operator is told is read word for word.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "panel/database/location.h"
#include "panel/database/recorder.h"
#include "panel/database/schema.h"
#include "platform/core/number_text.h"
#include "temp_dir.h"
#include "tests/support/postgres_server.h"
#include "tests/support/process.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PostgresServer;

enum class Engine { Sqlite, Postgres };

std::string engineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int countOf(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

// RFC 4180 with every field quoted, CR LF: the results files as written.
std::vector<std::vector<std::string>> csvRows(const fs::path &file)
{
    std::vector<std::vector<std::string>> rows;
    const std::string text = readFile(file);
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!rows.empty())
        rows.erase(rows.begin()); // the header
    return rows;
}

// The number a CSV field stands for, compared with the stored one exactly.
bool sameNumber(const std::string &csv, const db::Value &stored)
{
    if (csv.empty())
        return db::isNull(stored);
    return !db::isNull(stored) && tv::readNumber(csv) == db::real(stored);
}

struct Outcome {
    int status = -1;
    std::string out, err;
    fs::path resultsCsv, calibrationCsv;
};

// The file an end summary line names, e.g. "Results file: /…/tarvo-results-….csv".
fs::path named(const std::string &out, const std::string &kind, const std::string &prefix)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(kind + ": ", 0) == 0 && line.find(prefix) != std::string::npos)
            return line.substr(kind.size() + 2);
    return {};
}

const char unattendedRows[] = "640"; // 12 + 8 points × 16 channels, as found and as left

class ProgramDatabase : public ::testing::Test {
protected:
    void startServer(PostgresServer::Options options = {})
    {
        const std::string unavailable = PostgresServer::unavailable();
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        server = std::make_unique<PostgresServer>(options);
        ASSERT_EQ(server->problem(), "");
        url = server->createDatabase("results");
    }
    void useEngine(Engine engine)
    {
        if (engine == Engine::Postgres)
            startServer();
        else
            url = "sqlite:" + dir.file("results.db");
    }
    std::unique_ptr<db::Connection> database() const
    {
        std::string conninfo = url;
        if (server && !server->password().empty())
            conninfo += " password=" + server->password();
        return url.rfind("sqlite:", 0) == 0 ? db::openSqlite(url.substr(7)) : db::openPostgres(conninfo, 10);
    }
    std::string where() const { return db::locationOf(url, "").shown; }

    // The unattended job in the folder work (made if missing) with state in
    // state; extra: what the child does before the program starts.
    Outcome run(const std::string &work, const std::vector<std::string> &args = {},
                const std::function<void(const std::string &, int)> &onLine = {},
                const std::function<void()> &extra = {}, const std::string &script = TARVO_SCRIPT_FILE)
    {
        const fs::path folder = dir.path() / work;
        fs::create_directories(folder);
        std::vector<std::string> all = {"--script", script, "--virtual-clock", "--state-dir",
                                        (dir.path() / (work + "-state")).string()};
        if (!url.empty())
            all.insert(all.end(), {"--database", url});
        all.insert(all.end(), args.begin(), args.end());
        Outcome r;
        const std::string errFile = (folder / "err.txt").string();
        r.status = testsupport::runProcessReading(
            TARVO_PROGRAM, all, folder.string(),
            [&] {
                for (const char *name : {"TARVO_BENCH", "TARVO_SCRIPT", "TARVO_VISA", "TARVO_CLOCK", "TARVO_DATABASE",
                                         "TARVO_DRIVER_PATH", "DISPLAY", "WAYLAND_DISPLAY", "PGPASSFILE"})
                    unsetenv(name);
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
                setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
                if (extra)
                    extra();
            },
            onLine, &r.out, errFile);
        r.err = readFile(errFile);
        r.resultsCsv = named(r.out, "Results file", "tarvo-results-");
        r.calibrationCsv = named(r.out, "Results file", "tarvo-calibration-");
        return r;
    }

    // The job stored for a run equals its two CSV files, row for row.
    void expectStoredAsItsFiles(const std::string &jobId, const Outcome &r)
    {
        auto c = database();
        const std::vector<db::Row> rows =
            c->query("SELECT s.number, s.quantity, s.origin, r.channel, r.set_value, r.measured, r.error, "
                     "r.limit_value, r.verdict, r.why_not_measured, s.module_name, s.meter_name, "
                     "r.expanded_uncertainty, r.decision FROM series_rows r JOIN series s ON s.job_id = r.job_id "
                     "AND s.number = r.series_number WHERE r.job_id = $1 ORDER BY r.series_number, r.row_index",
                     {jobId});
        const std::vector<db::Row> series =
            c->query("SELECT number, verdict, end_state FROM series_whole WHERE job_id = $1 ORDER BY number", {jobId});
        std::size_t at = 0, seriesAt = 0;
        for (const std::vector<std::string> &f : csvRows(r.resultsCsv)) {
            ASSERT_EQ(f.size(), 18u);
            if (f[5].empty()) { // a series end row
                ASSERT_LT(seriesAt, series.size());
                const db::Row &s = series[seriesAt++];
                EXPECT_EQ(std::to_string(db::integer(s[0])), f[1]);
                EXPECT_EQ(db::text(s[1]), f[11]);
                EXPECT_EQ(f[12].rfind(db::text(s[2]), 0), 0u) << f[12];
                continue;
            }
            ASSERT_LT(at, rows.size()) << "a row of the file is not stored";
            const db::Row &d = rows[at++];
            const bool measured = !f[7].empty();
            EXPECT_EQ(std::to_string(db::integer(d[0])), f[1]);
            EXPECT_EQ(db::text(d[1]), f[2]);
            EXPECT_EQ(db::text(d[2]), f[3]);
            EXPECT_EQ(std::to_string(db::integer(d[3])), f[5]);
            EXPECT_TRUE(sameNumber(f[6], d[4])) << f[6];
            EXPECT_TRUE(sameNumber(f[7], d[5])) << f[7];
            if (measured) {
                EXPECT_TRUE(sameNumber(f[8], d[6])) << f[8];
            }
            EXPECT_TRUE(sameNumber(f[9], d[7])) << f[9];
            EXPECT_EQ(db::text(d[8]), f[11]);
            EXPECT_EQ(db::text(d[9]), f[12]);
            EXPECT_EQ(db::text(d[10]), f[13]);
            EXPECT_EQ(db::text(d[11]), f[14]);
            EXPECT_TRUE(sameNumber(f[15], d[12])) << f[15];
            EXPECT_EQ(db::text(d[13]), f[17]);
        }
        EXPECT_EQ(at, rows.size()) << "stored rows that the file does not have";
        EXPECT_EQ(seriesAt, series.size());

        const std::vector<db::Row> points = c->query(
            "SELECT at_seconds, origin, channel, range_index, point, nominal, measured, code, stored, why_skipped "
            "FROM calibrations_whole WHERE job_id = $1 ORDER BY sequence",
            {jobId});
        const std::vector<db::Row> flashes = c->query(
            "SELECT at_seconds, written, status FROM flash_writes WHERE job_id = $1 ORDER BY sequence", {jobId});
        std::size_t point = 0, flash = 0;
        for (const std::vector<std::string> &f : csvRows(r.calibrationCsv)) {
            ASSERT_EQ(f.size(), 11u);
            if (f[2] == "flash write") {
                ASSERT_LT(flash, flashes.size());
                const db::Row &d = flashes[flash++];
                EXPECT_TRUE(sameNumber(f[1], d[0]));
                EXPECT_EQ(db::integer(d[1]) ? "yes" : "no", f[9]);
                continue;
            }
            ASSERT_LT(point, points.size());
            const db::Row &d = points[point++];
            EXPECT_TRUE(sameNumber(f[1], d[0]));
            EXPECT_EQ(db::text(d[1]), f[2]);
            EXPECT_EQ(std::to_string(db::integer(d[2])), f[3]);
            EXPECT_EQ(std::to_string(db::integer(d[3])), f[4]);
            EXPECT_EQ(std::to_string(db::integer(d[4])), f[5]);
            EXPECT_TRUE(sameNumber(f[6], d[5]));
            EXPECT_TRUE(sameNumber(f[7], d[6]));
            EXPECT_EQ(std::to_string(db::integer(d[7])), f[8]);
            EXPECT_EQ(db::integer(d[8]) ? "yes" : "no", f[9]);
            EXPECT_EQ(db::text(d[9]), f[10]);
        }
        EXPECT_EQ(point, points.size());
        EXPECT_EQ(flash, flashes.size());
    }

    // Three jobs on one module (its state kept between them): three jobs in
    // the database, each with its series, rows, calibration points and flash
    // write, equal to the run's own files, ended and numbered as its report.
    void expectThreeJobsEqualToTheirFiles()
    {
        std::vector<Outcome> runs;
        for (int i = 0; i < 3; ++i) {
            runs.push_back(run("work", {"--state-dir", (dir.path() / "state").string()}));
            const Outcome &r = runs.back();
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(countOf(r.out, "\nResults database: " + where() + "\n"), 1) << r.out;
            EXPECT_EQ(countOf(r.out, "База результатов"), 0) << r.out;
            EXPECT_EQ(r.err.find("База результатов"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("NOTICE"), std::string::npos) << "the server's notices are not the operator's";
        }
        auto c = database();
        const std::vector<db::Row> jobs = c->query("SELECT job_id, report_number, ended_on, software, bench, "
                                                   "module_name FROM jobs_whole ORDER BY report_number");
        ASSERT_EQ(jobs.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const std::string id = db::text(jobs[i][0]);
            SCOPED_TRACE("run " + std::to_string(i + 1));
            EXPECT_EQ(db::text(jobs[i][1]).substr(10), "-000" + std::to_string(i + 1));
            EXPECT_FALSE(db::isNull(jobs[i][2]));
            EXPECT_EQ(db::text(jobs[i][3]).rfind("p_tarvo ", 0), 0u);
            EXPECT_EQ(db::text(jobs[i][4]), db::benchName());
            EXPECT_EQ(db::text(jobs[i][5]), "VXI0::8::INSTR");
            EXPECT_EQ(db::text(c->query("SELECT COUNT(*) FROM series_rows WHERE job_id = $1", {id}).at(0).at(0)),
                      unattendedRows);
            EXPECT_EQ(db::integer(c->query("SELECT COUNT(*) FROM series WHERE job_id = $1", {id}).at(0).at(0)), 4);
            EXPECT_EQ(db::integer(c->query("SELECT COUNT(*) FROM flash_writes WHERE job_id = $1", {id}).at(0).at(0)),
                      1);
            EXPECT_GT(db::integer(c->query("SELECT COUNT(*) FROM calibrations WHERE job_id = $1", {id}).at(0).at(0)),
                      0);
            expectStoredAsItsFiles(id, runs[static_cast<std::size_t>(i)]);
        }
    }

    // The program with these arguments only (no job), in the test's folder.
    int runPlain(const std::vector<std::string> &args, std::string &out, const std::string &errFile) const
    {
        out.clear();
        return testsupport::runProcessReading(
            TARVO_PROGRAM, args, dir.path().string(), [] {}, {}, &out, errFile);
    }

    // The only job stored; its name.
    std::string onlyJob()
    {
        const std::vector<db::Row> jobs = database()->query("SELECT job_id FROM jobs");
        EXPECT_EQ(jobs.size(), 1u);
        return jobs.empty() ? std::string() : db::text(jobs[0][0]);
    }

    TempDir dir;
    std::unique_ptr<PostgresServer> server;
    std::string url;
};

std::string troubleStatus(const std::string &where)
{
    return "status: \"База результатов «" + where + "» недоступна: ";
}
std::string backStatus(const std::string &where)
{
    return "status: \"База результатов «" + where + "» снова доступна: отложенные результаты записываются в неё.\"";
}
const char popup[] = "message pop-up \"База результатов\"";

class EitherEngine : public ProgramDatabase, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override { useEngine(GetParam()); }
};

TEST_P(EitherEngine, ThreeUnattendedRunsAreThreeJobsEqualToTheirFiles) { expectThreeJobsEqualToTheirFiles(); }

// Two benches at once on one database: each job whole.
TEST_P(EitherEngine, TwoProgramsAtOnceLoseNothing)
{
    auto first = std::async(std::launch::async, [&] { return run("one"); });
    auto second = std::async(std::launch::async, [&] { return run("two"); });
    const Outcome a = first.get(), b = second.get();
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    for (const Outcome *r : {&a, &b})
        EXPECT_EQ(countOf(r->out, "\nResults database: " + where() + "\n"), 1) << r->out;
    const std::vector<db::Row> jobs = database()->query("SELECT job_id, protocol_file FROM jobs");
    ASSERT_EQ(jobs.size(), 2u);
    for (const db::Row &job : jobs) {
        const bool isA = db::text(job[1]).find("/one/") != std::string::npos;
        expectStoredAsItsFiles(db::text(job[0]), isA ? a : b);
    }
}

// A Russian desktop: the program's locale has a decimal comma, and every
// number stored is still the one the files hold.
TEST_P(EitherEngine, AJobOnARussianDesktopIsStoredAsItsFiles)
{
    const Outcome r = run("work", {}, {}, [] {
        setenv("LANG", "ru_RU.UTF-8", 1);
        setenv("LC_ALL", "ru_RU.UTF-8", 1);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectStoredAsItsFiles(onlyJob(), r);
}

// A bench in Vladivostok, then one in Moscow: the second starts seven hours
// earlier by its own clock, and still comes second.
TEST_P(EitherEngine, JobsFromTwoTimeZonesComeBackInTheOrderTheyWereMade)
{
    for (const char *zone : {"Asia/Vladivostok", "Europe/Moscow"}) {
        const Outcome r = run(zone, {}, {}, [zone] { setenv("TZ", zone, 1); });
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    std::string out;
    const int status = testsupport::runProcessReading(
        TARVO_PROGRAM, {"--database", url, "--history"}, dir.path().string(), [] {}, {}, &out,
        (dir.path() / "history-err.txt").string());
    ASSERT_EQ(status, 0) << out << readFile(dir.path() / "history-err.txt");
    // Each job in its bench's own time: the first listed reads seven hours later.
    static const std::regex row(R"(\n\d{4}-\d\d-\d\d (\d\d):\d\d:\d\d  )");
    std::vector<int> hours;
    for (auto m = std::sregex_iterator(out.begin(), out.end(), row); m != std::sregex_iterator(); ++m)
        hours.push_back(std::stoi((*m)[1]));
    ASSERT_EQ(hours.size(), 2u) << out;
    EXPECT_EQ((hours[0] - hours[1] + 24) % 24, 7) << out;
    const std::vector<db::Row> stored = database()->query("SELECT started_on FROM jobs ORDER BY started_on");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(db::text(stored[0][0]).ends_with("+03:00")) << db::text(stored[0][0]);
    EXPECT_TRUE(db::text(stored[1][0]).ends_with("+10:00")) << db::text(stored[1][0]);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, EitherEngine, ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

class OnAServer : public ProgramDatabase {
protected:
    void SetUp() override { startServer(); }

    // On the first line containing text, the program held still while act runs.
    static std::function<void(const std::string &, int)>
    whenLine(std::vector<std::pair<std::string, std::function<void()>>> steps)
    {
        auto left = std::make_shared<std::vector<std::pair<std::string, std::function<void()>>>>(std::move(steps));
        return [left](const std::string &line, int child) {
            if (left->empty() || line.find(left->front().first) == std::string::npos)
                return;
            kill(child, SIGSTOP);
            left->front().second();
            kill(child, SIGCONT);
            left->erase(left->begin());
        };
    }
};

// The roles of docs/results-database.md: the owner makes the tables; a bench
// may read and add, never change or delete, and stores three whole jobs; a
// reader may only read, and lists them.
TEST_F(OnAServer, ABenchThatMayOnlyAddStoresWholeJobsAndAReaderReadsThem)
{
    std::string out;
    const std::string errFile = (dir.path() / "program-err.txt").string();
    const auto program = [&](const std::vector<std::string> &args) { return runPlain(args, out, errFile); };
    ASSERT_EQ(program({"--database", url, "--prepare-database"}), 0) << readFile(errFile);
    EXPECT_EQ(out, "Results database: " + where() + ", tables of version " + std::to_string(db::schemaVersion) + "\n");
    {
        auto owner = database();
        owner->exec("CREATE ROLE tarvo_bench LOGIN");
        owner->exec("CREATE ROLE tarvo_reader LOGIN");
        owner->exec("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
        owner->exec("GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA public TO tarvo_bench");
        owner->exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO tarvo_reader");
    }
    const std::string ownerUrl = url;
    url = ownerUrl + " user=tarvo_bench";
    expectThreeJobsEqualToTheirFiles();

    url = ownerUrl + " user=tarvo_reader";
    ASSERT_EQ(program({"--database", url, "--history"}), 0) << out << readFile(errFile);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(out.find("-000" + std::to_string(i)), std::string::npos) << out;
}

// Taken down during the calibration and brought back only as the job ends
// (what waited is stored while the program ends): told once each way; every
// row stored, none twice.
TEST_F(OnAServer, AServerDownInTheMiddleLosesNothing)
{
    const Outcome r =
        run("work", {},
            whenLine({{"note: Automatic calibration", [&] { ASSERT_TRUE(server->stop()) << server->log(); }},
                      {"note: The on-screen protocol", [&] { ASSERT_TRUE(server->start()) << server->log(); }}}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(countOf(r.out, troubleStatus(where())), 1) << r.out;
    EXPECT_EQ(countOf(r.out, backStatus(where())), 1) << r.out;
    EXPECT_EQ(countOf(r.err, "p_tarvo: База результатов «" + where() + "» недоступна: "), 1) << r.err;
    EXPECT_LE(countOf(r.out, popup), 1) << r.out;
    EXPECT_EQ(countOf(r.out, "\nResults database: " + where() + "\n"), 1) << r.out;
    expectStoredAsItsFiles(onlyJob(), r);
    EXPECT_EQ(db::text(database()->query("SELECT COUNT(*) FROM series_rows").at(0).at(0)), unattendedRows);
}

// Taken down for good: the run, the protocol and the files go on as ever,
// the exit status is that of a finished run, and the end summary names what
// the database did not get, as the server shows once it is back.
TEST_F(OnAServer, AServerDownForGoodIsNamedAtTheEnd)
{
    const Outcome r = run(
        "work", {}, whenLine({{"note: Automatic calibration", [&] { ASSERT_TRUE(server->stop()) << server->log(); }}}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(countOf(r.out, troubleStatus(where())), 1) << r.out;
    EXPECT_EQ(countOf(r.out, "снова доступна"), 0) << r.out;
    EXPECT_EQ(csvRows(r.resultsCsv).size(), 640u + 4u);
    const std::string protocol = readFile(dir.path() / "work" / "tarvo.log");
    EXPECT_EQ(countOf(protocol, "\r\n"), countOf(r.out, "\nprotocol: ")) << "every protocol line in the file";

    ASSERT_TRUE(server->start()) << server->log();
    auto c = database();
    db::Unstored expected;
    expected.rows = 640 - static_cast<int>(db::integer(c->query("SELECT COUNT(*) FROM series_rows").at(0).at(0)));
    expected.series = 4 -
        static_cast<int>(db::integer(
            c->query("SELECT COUNT(*) FROM series_whole WHERE end_state <> 'open'").at(0).at(0)));
    expected.calibrations = static_cast<int>(csvRows(r.calibrationCsv).size()) - 1 -
        static_cast<int>(db::integer(c->query("SELECT COUNT(*) FROM calibrations").at(0).at(0)));
    expected.flashes = 1 - static_cast<int>(db::integer(c->query("SELECT COUNT(*) FROM flash_writes").at(0).at(0)));
    expected.job = true; // its end
    ASSERT_GT(expected.rows, 0);
    EXPECT_EQ(
        countOf(r.out, "\nResults database: " + where() + " (не сохранено: " + db::unstoredText(expected) + ")\n"), 1)
        << r.out;
}

// A password in the lab's settings is refused and never shown; in a
// password file, as libpq reads it, it serves and is never shown either.
class WithAPassword : public ProgramDatabase {
protected:
    void SetUp() override { startServer({true, ""}); }
};

TEST_F(WithAPassword, IsTakenFromAPasswordFileOnlyAndNeverShown)
{
    const std::string secret = server->password();
    const std::string conninfo = url;
    const std::string inUrl = url + " password=" + secret;
    const std::string uri = "postgresql://tarvo:" + secret + "@/results?host=" + server->folder();

    // On the command line or in the environment: the command line cannot be used.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--database", inUrl}, std::vector<std::string>{"--database=" + uri}}) {
        url.clear();
        const Outcome r = run("cli", args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(countOf(r.err,
                          "p_tarvo: results database (--database or TARVO_DATABASE): в адресе базы указан "
                          "пароль, а пароль в адресе не принимается"),
                  1)
            << r.err;
        EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << r.out << r.err;
    }
    const Outcome fromEnvironment = run("env", {}, {}, [&] { setenv("TARVO_DATABASE", uri.c_str(), 1); });
    EXPECT_EQ(fromEnvironment.status, 2);
    EXPECT_EQ((fromEnvironment.out + fromEnvironment.err).find(secret), std::string::npos);

    // In the lab's settings: the run goes on and stores nothing; told once.
    fs::create_directories(dir.path() / "config" / "tarvo");
    std::ofstream(dir.path() / "config" / "tarvo" / "lab.ini") << "[database]\nurl = " << uri << "\n";
    const std::string script = dir.file("short.script");
    std::ofstream(script) << "answer-all \"База результатов\" ok\npress SI OK\nmenu MNU_EXIT\nanswer yes\n";
    const Outcome refused = run("lab", {}, {}, {}, script);
    ASSERT_EQ(refused.status, 0) << refused.out << refused.err;
    EXPECT_EQ(refused.out.find(secret), std::string::npos);
    EXPECT_EQ(refused.err.find(secret), std::string::npos);
    const std::string why = "в адресе базы указан пароль, а пароль в адресе не принимается: его место — ~/.pgpass "
                            "или файл, названный в PGPASSFILE";
    EXPECT_EQ(countOf(refused.out,
                      "status: \"База результатов не используется: " + why +
                          ". Результаты этой работы в базу не записываются.\""),
              1)
        << refused.out;
    EXPECT_EQ(countOf(refused.out, popup), 1) << refused.out;
    EXPECT_EQ(countOf(refused.out, "\nResults database: none (" + why + ")\n"), 1) << refused.out;
    url = conninfo;
    EXPECT_EQ(db::integer(database()->query("SELECT COUNT(*) FROM pg_tables WHERE tablename = 'jobs'").at(0).at(0)), 0);

    // In a password file: stored, and still shown nowhere.
    const fs::path passfile = dir.path() / "pgpass";
    std::ofstream(passfile) << "*:*:*:*:" << secret << "\n";
    fs::permissions(passfile, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(dir.path() / "config" / "tarvo" / "lab.ini");
    const Outcome stored = run("file", {}, {}, [&] { setenv("PGPASSFILE", passfile.c_str(), 1); });
    ASSERT_EQ(stored.status, 0) << stored.out << stored.err;
    EXPECT_EQ((stored.out + stored.err).find(secret), std::string::npos);
    EXPECT_EQ(countOf(stored.out, "\nResults database: " + where() + "\n"), 1) << stored.out;
    expectStoredAsItsFiles(onlyJob(), stored);
}

class OnAFile : public ProgramDatabase {
protected:
    void SetUp() override { useEngine(Engine::Sqlite); }
};

// Another program holds the file from before the start: told once; stored
// once it lets go, nothing lost and nothing twice.
TEST_F(OnAFile, AFileHeldByAnotherProgramIsToldOnceAndStoredWhenFreed)
{
    auto holder = database();
    db::migrate(*holder);
    holder->exec("BEGIN EXCLUSIVE");
    const Outcome r = run("work", {}, [&](const std::string &line, int) {
        if (holder && line.find(troubleStatus(where())) != std::string::npos) {
            holder->commit();
            holder.reset();
        }
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(holder) << "never told";
    EXPECT_EQ(countOf(r.out, troubleStatus(where()) + "database is locked"), 1) << r.out;
    EXPECT_EQ(countOf(r.out, backStatus(where())), 1) << r.out;
    EXPECT_EQ(countOf(r.out, "\nResults database: " + where() + "\n"), 1) << r.out;
    expectStoredAsItsFiles(onlyJob(), r);
}

// The file on a disk that fills up part way: told once; the protocol and
// the CSV files whole, the run finished, what the database lacks named.
TEST_F(OnAFile, AFullDiskIsToldAndTheFilesAreWhole)
{
    const std::string unavailable = testsupport::accidentsUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << "this machine cannot make the accident: " << unavailable;
    const fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    url = "sqlite:" + (disk / "results.db").string();
    const Outcome r = run("work", {}, {}, [&] {
        const std::string work = fs::current_path().string();
        if (!testsupport::mountSmallDisk(disk.string(), std::size_t{160} * 1024).empty() || chdir(work.c_str()) != 0)
            _exit(77);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(countOf(r.out, troubleStatus(where()) + "database or disk is full"), 1) << r.out;
    EXPECT_EQ(countOf(r.out, "\nResults database: " + where() + " (не сохранено: "), 1) << r.out;
    EXPECT_EQ(csvRows(r.resultsCsv).size(), 640u + 4u);
    const std::string protocol = readFile(dir.path() / "work" / "tarvo.log");
    EXPECT_EQ(countOf(protocol, "\r\n"), countOf(r.out, "\nprotocol: "));
    EXPECT_EQ(countOf(r.out, "(не полностью"), 0) << r.out;
}

// A database a newer program made: left as it is, nothing stored, told once
// with a pop-up only after the automatic run under way has ended.
TEST_F(OnAFile, ANewerDatabaseIsLeftAsItIs)
{
    std::vector<db::Row> before;
    {
        auto c = database();
        db::migrate(*c);
        c->exec("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{db::schemaVersion + 1}});
        c->exec("CREATE TABLE of_a_newer_program (x TEXT)");
        before = c->query("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    }
    const Outcome r = run("work");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string told = "status: \"База результатов «" + where() +
        "» не используется: the database holds version " + std::to_string(db::schemaVersion + 1) +
        " of the results tables; this program knows up to version " + std::to_string(db::schemaVersion) +
        ". Результаты этой работы в базу не записываются.\"";
    EXPECT_EQ(countOf(r.out, told), 1) << r.out;
    ASSERT_EQ(countOf(r.out, popup), 1) << r.out;
    // Not in the middle of the first automatic run: after its last result.
    EXPECT_GT(r.out.find(popup), r.out.find("protocol: При выполнении поверки по напряжению")) << r.out;
    EXPECT_EQ(countOf(r.out,
                      "\nResults database: " + where() +
                          " (не сохранено: сведения о работе, 4 серии, 640 строк серий, 192 точки калибровки, "
                          "1 запись во флеш-память)\n"),
              1)
        << r.out;
    auto c = database();
    EXPECT_EQ(c->query("SELECT type, name, sql FROM sqlite_master ORDER BY name"), before);
    EXPECT_EQ(db::integer(c->query("SELECT COUNT(*) FROM jobs").at(0).at(0)), 0);
    EXPECT_EQ(db::versionOf(*c), db::schemaVersion + 1);
}

// A database an older program left: not read as it is, and brought up to
// date by its owner, after which its jobs read as before.
TEST_F(OnAFile, AnOlderDatabaseIsBroughtUpToDateByItsOwner)
{
    ASSERT_EQ(run("work").status, 0);
    {
        auto c = database();
        for (const char *older : {"DROP VIEW jobs_whole", "DROP VIEW series_whole", "DROP VIEW calibrations_whole",
                                  "DROP TABLE job_revisions", "DROP TABLE series_ends",
                                  "DROP TABLE calibration_withdrawals", "DELETE FROM schema_version WHERE version > 1"})
            c->exec(older);
    }
    std::string out;
    const std::string errFile = (dir.path() / "program-err.txt").string();
    const auto program = [&](const std::vector<std::string> &args) { return runPlain(args, out, errFile); };
    EXPECT_EQ(program({"--database", url, "--history"}), 1);
    EXPECT_NE(readFile(errFile).find("holds version 1 of the results tables; this program reads version " +
                                     std::to_string(db::schemaVersion) +
                                     " (the database's owner brings it up to date with p_tarvo --prepare-database)"),
              std::string::npos)
        << readFile(errFile);
    ASSERT_EQ(program({"--database", url, "--prepare-database"}), 0) << readFile(errFile);
    ASSERT_EQ(program({"--database", url, "--history"}), 0) << readFile(errFile);
    EXPECT_NE(out.find("VXI0::8::INSTR"), std::string::npos) << out;
}

// One bad cell in a table spoils its own job and nothing else: the history
// lists every other job and names the bad one, and a job run on the database
// ends as usual with its report and files whole.
TEST_F(OnAFile, ABadCellSpoilsOnlyItsJob)
{
    const std::string state = (dir.path() / "state").string();
    std::vector<Outcome> done;
    for (int i = 0; i < 2; ++i) {
        done.push_back(run("work", {"--state-dir", state}));
        ASSERT_EQ(done.back().status, 0) << done.back().out << done.back().err;
    }
    const std::vector<db::Row> jobs = database()->query("SELECT job_id FROM jobs ORDER BY started_on, job_id");
    ASSERT_EQ(jobs.size(), 2u);
    const std::string spoiled = db::text(jobs[0][0]);
    database()->exec("UPDATE series SET sequence = 'x' WHERE job_id = $1 AND number = 1", {spoiled});
    database()->exec("UPDATE calibrations SET sequence = 'y' WHERE job_id = $1 AND sequence = "
                     "(SELECT MAX(sequence) FROM calibrations WHERE job_id = $1)",
                     {spoiled});

    const auto history = [&](std::string *err) {
        std::string out;
        const std::string errFile = (dir.path() / "history-err.txt").string();
        const int status = testsupport::runProcessReading(
            TARVO_PROGRAM, {"--database", url, "--history"}, dir.path().string(), [] {}, {}, &out, errFile);
        *err = readFile(errFile);
        return std::make_pair(status, out);
    };
    std::string err;
    const auto [status, out] = history(&err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(countOf(out, "VXI0::8::INSTR"), 1) << out;
    EXPECT_EQ(countOf(err, "p_tarvo: left out, cannot be read: " + where() + ", job " + spoiled + ", table "), 1)
        << err;

    const Outcome third = run("work", {"--state-dir", state});
    ASSERT_EQ(third.status, 0) << third.out << third.err;
    EXPECT_NE(third.out.find("\nReport: "), std::string::npos) << third.out << third.err;
    EXPECT_EQ(csvRows(third.resultsCsv).size(), csvRows(done[0].resultsCsv).size());

    // A version no program wrote is refused with its reason, and read nowhere.
    database()->exec("UPDATE schema_version SET version = -5");
    EXPECT_EQ(history(&err).first, 1);
    EXPECT_NE(err.find("schema_version holds -5, which no version of this program wrote"), std::string::npos) << err;
    const Outcome fourth = run("work", {"--state-dir", state});
    EXPECT_EQ(fourth.status, 0) << fourth.out << fourth.err;
    EXPECT_NE(fourth.out.find("\nReport: "), std::string::npos) << fourth.out;
}

// "none" stores nothing and says so.
TEST_F(OnAFile, NoneStoresNothing)
{
    url = "none";
    const Outcome r = run("work");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(countOf(r.out, "\nResults database: none\n"), 1) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "work-state" / "results.db"));
}

} // namespace
