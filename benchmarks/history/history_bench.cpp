// What `p_tarvo --history` costs over a results database of 1,000 jobs, each
// the size of the unattended job (voltage and current as found and as left:
// 640 rows, 192 calibration points, a flash write), 50 modules of 20 jobs:
// the list of all jobs and of one module's, read and laid out as the
// terminal's table, with the database opened as the option opens it; and one
// module's drift, which reads rows. Goal: the option under a second.
// TARVO_HISTORY_BENCH_DIR=DIR makes the database as DIR/results.db and keeps
// it, so the program itself can be timed on it:
//   time p_tarvo --state-dir DIR --history
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "panel/database/schema.h"
#include "panel/database/writes.h"
#include "panel/history/history_command.h"
#include "panel/history/history_read.h"
#include "panel/history/history_text.h"

namespace {

namespace fs = std::filesystem;
using results::Quantity;

constexpr int jobs = 1000;
constexpr int modules = 50;

std::string moduleName(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "TV-%04d", n);
    return name;
}

results::Series series(int number, int sequence, Quantity quantity, const std::string &module, double offset)
{
    results::Series s;
    s.number = number;
    s.sequence = sequence;
    s.quantity = quantity;
    s.origin = results::Origin::Automatic;
    s.end = results::SeriesEnd::Complete;
    s.module = {"TARVO", module, "1.0", "VXI0::8::INSTR"};
    const bool voltage = quantity == Quantity::Voltage;
    const std::vector<double> points = voltage
        ? std::vector<double>{-10, -7, -3, -2.99, -0.1, -0.01, 0.01, 0.1, 2.99, 3, 7, 10}
        : std::vector<double>{-10, -1, -0.1, -0.02, 0.02, 0.1, 1, 10};
    for (int channel = 1; channel <= 16; ++channel)
        for (double set : points) {
            results::Row row;
            row.channel = channel;
            row.setValue = set;
            row.error = offset * (voltage ? 0.001 : 0.01) * (channel % 5 - 2);
            row.measured = set + row.error;
            row.limit = voltage ? (std::abs(set) < 2.01 ? 0.002 : 0.004) : 0.02;
            row.verdict = std::abs(row.error) <= row.limit ? results::Verdict::Pass : results::Verdict::Fail;
            s.rows.push_back(row);
        }
    s.plannedSteps = static_cast<int>(s.rows.size());
    return s;
}

results::Job unattendedJob(int n, const std::string &module)
{
    results::Job job;
    char started[32];
    // Fifty jobs a year, 2006 to 2025.
    std::snprintf(started, sizeof started, "%04d-%02d-%02dT09:%02d:00", 2006 + n / 50 % 100, 1 + n % 50 / 5 % 12,
                  1 + n % 28, n % 60);
    job.startedOn = started;
    job.module = {"TARVO", module, "1.0", "VXI0::8::INSTR"};
    job.series.push_back(series(1, 1, Quantity::Voltage, module, 1.5));
    job.series.push_back(series(2, 2, Quantity::Current, module, 1.2));
    int sequence = 3;
    for (int channel = 1; channel <= 16; ++channel)
        for (int range = 0; range < 3; ++range)
            for (int point = 1; point <= 4; ++point) {
                results::CalibrationEvent e;
                e.sequence = sequence++;
                e.channel = channel;
                e.range = range;
                e.point = point;
                e.stored = true;
                e.module = module;
                job.calibrations.push_back(e);
            }
    job.flashes.push_back({sequence++, 0.0, true, 0, module});
    job.series.push_back(series(3, sequence++, Quantity::Voltage, module, 0.1));
    job.series.push_back(series(4, sequence++, Quantity::Current, module, 0.1));
    return job;
}

// Made once per run of the benchmark, in a folder of its own.
const std::string &databasePath()
{
    static const std::string path = [] {
        std::string folder = (fs::temp_directory_path() / "tarvo-history-bench-XXXXXX").string();
        if (const char *kept = std::getenv("TARVO_HISTORY_BENCH_DIR"); kept && *kept)
            folder = kept;
        else if (!::mkdtemp(folder.data()))
            std::abort();
        std::string file = folder + "/results.db";
        fs::remove(file);
        const std::unique_ptr<db::Connection> connection = db::openSqlite(file);
        db::migrate(*connection);
        for (int n = 0; n < jobs; ++n) {
            db::JobContext context;
            context.jobId = "job-" + std::to_string(n);
            context.bench = "bench-" + std::to_string(n % 3);
            context.software = "p_tarvo";
            context.reportNumber = "TARVO-" + std::to_string(2006 + n / 50 % 100) + "-" + std::to_string(n % 50 + 1);
            db::putWholeJob(*connection, context, unattendedJob(n, moduleName(n % modules)));
        }
        return file;
    }();
    return path;
}

// As the option does it: open, bring up to date, read, lay out.
void HistoryOption(benchmark::State &state, const std::string &module)
{
    const std::string &path = databasePath();
    const history::HistoryRequest request{true, module, ""};
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        const int status = history::runHistory(request, out, err, [&] {
            std::unique_ptr<db::Connection> connection = db::openSqlite(path);
            db::migrate(*connection);
            return connection;
        });
        if (status != 0)
            state.SkipWithError(err.str().c_str());
        bytes = out.str().size();
    }
    state.counters["table_bytes"] = static_cast<double>(bytes);
}

void HistoryOfAllModules(benchmark::State &state) { HistoryOption(state, ""); }
void HistoryOfOneModule(benchmark::State &state) { HistoryOption(state, moduleName(7)); }

void DriftOfOneModule(benchmark::State &state)
{
    const std::unique_ptr<db::Connection> connection = db::openSqlite(databasePath());
    std::size_t steps = 0;
    for (auto _ : state)
        steps = history::driftOf(*connection, moduleName(7), Quantity::Voltage).size();
    state.counters["steps"] = static_cast<double>(steps);
}

} // namespace

BENCHMARK(HistoryOfAllModules)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryOfOneModule)->Unit(benchmark::kMillisecond);
BENCHMARK(DriftOfOneModule)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    databasePath();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const char *kept = std::getenv("TARVO_HISTORY_BENCH_DIR"); !kept || !*kept) {
        std::error_code ec;
        fs::remove_all(fs::path(databasePath()).parent_path(), ec);
    }
    return 0;
}
