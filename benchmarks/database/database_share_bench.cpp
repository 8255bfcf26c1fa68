// The results database's share of the processor time of the automatic work,
// the same work run with no database and with each engine in turns, the
// process's processor time counted (every thread: the writer's too, and its
// wait for the last rows). The share is the difference of the medians
// against the work without a database. An existing database is used, as at
// a lab: making the tables is not counted.
//
// bench_database_share (virtual clock): the unattended job without its
// pictures (verification as found, calibration of 16 channels, the flash
// write, verification as left: 640 rows, 192 calibration points) on the
// default simulated bench, headless with the window's views kept offscreen.
// The waits pass at once, so this is against the program's own work alone.
//
// optin_bench_database_share_realclock (the same file with DATABASE_REAL_CLOCK,
// about 30 s a run, started by hand): the automatic voltage verification (192
// rows) on the quick bench on the real clock, from "Старт" until the run has
// ended and the database holds its last row: the run as the operator has it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchmarks/verification/run_watch.h"
#include "panel/database/location.h"
#include "panel/database/schema.h"
#include "panel/feed/feed.h"
#include "panel/lab/report_number.h"
#include "platform/core/clock.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/script.h"
#include "platform/visa/visa_choice.h"
#include "tests/support/postgres_server.h"

int WinMain(void *instance, void *previousInstance, char *commandLine, int show);
void registerAllCallbacks();

namespace {

namespace fs = std::filesystem;

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string freshFolder()
{
    char pattern[] = "/tmp/tarvo-database-bench-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made || chdir(made) != 0)
        std::abort();
    tv::visa::useSimulatedBench("", made);
    lab::overrideStateFolder(made);
    setenv("XDG_CONFIG_HOME", (std::string(made) + "/config").c_str(), 1);
    return made;
}

// The databases, made before any work runs: none, an SQLite file, and a
// PostgreSQL server of the benchmark's own when one can be started.
std::vector<std::pair<std::string, std::string>> databases(std::unique_ptr<testsupport::PostgresServer> &server)
{
    const std::string sqliteFile = freshFolder() + "/results.db";
    db::migrate(*db::openSqlite(sqliteFile));
    std::vector<std::pair<std::string, std::string>> engines = {{"none", "none"}, {"sqlite", "sqlite:" + sqliteFile}};
    if (testsupport::PostgresServer::unavailable().empty()) {
        server = std::make_unique<testsupport::PostgresServer>();
        if (server->problem().empty()) {
            const std::string conninfo = server->createDatabase("results");
            db::migrate(*db::openPostgres(conninfo));
            engines.emplace_back("postgres", conninfo);
        }
    }
    return engines;
}

#ifdef DATABASE_REAL_CLOCK

struct Used {
    double process = 0.0; // every thread
    double writer = 0.0;  // the database's writer alone
};

// One automatic voltage run on the real clock; its processor time from
// "Старт" until it has ended, the writer keeping pace meanwhile.
Used oneJob(const std::string &database, std::string *stopped)
{
    verifybench::enterFreshFolder(QUICK_BENCH);
    setenv("XDG_CONFIG_HOME", (fs::current_path() / "config").c_str(), 1);
    feed::chooseDatabase(database);
    double start = 0.0, used = 0.0;
    verifybench::watchRuns([&] { start = processorSeconds(); }, [&] { used = processorSeconds() - start; });
    tv::RealClock clock;
    tv::ScopedClock scoped(clock);
    *stopped = verifybench::runProgramOnce();
    verifybench::stopWatching();
    return {used, feed::closeDatabase().writerSeconds};
}
constexpr long recordsPerWork = 192 + 2 + 1; // rows, the series begun and ended, the job

#else

// The unattended script without its pictures and charts: the automatic work.
std::string automaticWork()
{
    std::ifstream in(UNATTENDED_SCRIPT);
    std::string script, line;
    while (std::getline(in, line))
        if (line.rfind("picture ", 0) != 0 && line != "press PP CHART" && line != "press GP CLOSE")
            script += line + "\n";
    return script;
}

struct Used {
    double process = 0.0; // every thread
    double writer = 0.0;  // the database's writer alone
};

// One unattended job without pictures on the virtual clock; its processor
// time from start to end, the wait for the last rows included.
Used oneJob(const std::string &database, std::string *stopped)
{
    freshFolder();
    feed::chooseDatabase(database);
    ui::ScriptedOperator op(automaticWork(), "benchmark script");
    ui::setFrontend(&op);
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    const double start = processorSeconds();
    try {
        WinMain(nullptr, nullptr, nullptr, 0);
    } catch (const ui::ScriptStopped &stop) {
        *stopped = stop.what();
    }
    const double writer = feed::closeDatabase().writerSeconds;
    const double used = processorSeconds() - start;
    ui::setFrontend(nullptr);
    return {used, writer};
}
// 640 rows, 192 points, a flash write, 4 series begun and ended, the job four times.
constexpr long recordsPerWork = 640 + 192 + 1 + 8 + 4;

#endif

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void DatabaseShare(benchmark::State &state)
{
    static int argc = 1;
    static char name[] = "bench_database_share";
    static char *argv[] = {name, nullptr};
    static ui::qt::Application app(argc, argv, ui::qt::Application::Mode::Offscreen);
    registerAllCallbacks();
    std::unique_ptr<testsupport::PostgresServer> server;
    const std::vector<std::pair<std::string, std::string>> engines = databases(server);

    const int turns = static_cast<int>(state.range(0));
    std::vector<std::vector<double>> process(engines.size()), writer(engines.size());
    for (auto _ : state) {
        for (int turn = 0; turn < turns; ++turn)
            for (std::size_t e = 0; e < engines.size(); ++e) {
                std::string stopped;
                const Used used = oneJob(engines[e].second, &stopped);
                if (!stopped.empty()) {
                    state.SkipWithError(stopped.c_str());
                    return;
                }
                process[e].push_back(used.process);
                writer[e].push_back(used.writer);
            }
        state.SetIterationTime(median(process[0]));
    }
    // The writer's own time is measured on its thread; the difference of the
    // processes' medians adds the program's side (handing each event over)
    // and the noise of a shared machine.
    const double without = median(process[0]);
    state.counters["work_cpu_s"] = without;
    for (std::size_t e = 1; e < engines.size(); ++e) {
        const std::string name = engines[e].first;
        const double own = median(writer[e]);
        state.counters[name + "_writer_cpu_s"] = own;
        state.counters[name + "_writer_pct"] = 100.0 * own / without;
        state.counters[name + "_writer_us_per_record"] = own / recordsPerWork * 1e6;
        state.counters[name + "_process_extra_pct"] = 100.0 * (median(process[e]) - without) / without;
    }
    feed::chooseDatabase("none");
}
#ifdef DATABASE_REAL_CLOCK
BENCHMARK(DatabaseShare)->Arg(3)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
#else
BENCHMARK(DatabaseShare)->Arg(7)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
