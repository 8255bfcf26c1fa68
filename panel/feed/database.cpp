// The job's results in the results database: where it is, the recorder of
// the job under way, and how its writing ended.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "panel/database/location.h"
#include "panel/database/recorder.h"
#include "panel/database/schema.h"
#include "panel/database/writes.h"
#include "panel/feed/database_job.h"
#include "panel/lab/lab_settings.h"
#include "panel/lab/report_number.h"

namespace feed {

namespace {

std::optional<std::string> chosen; // the command line's or the environment's choice
std::string currentJob;
std::optional<db::Location> jobLocation; // where the job under way, or the last, is stored
// The job's, kept after its end for its report's number until closed.
std::unique_ptr<db::Recorder> recorder;
bool drainedAtEnd = false;
DatabaseEnd ending;

} // namespace

void chooseDatabase(const std::string &setting) { chosen = setting; }

std::string jobId() { return currentJob; }

namespace {

db::Location locationFor(const std::string &labSetting)
{
    const std::string defaultFile = (std::filesystem::path(lab::stateFolder()) / "results.db").string();
    return db::locationOf(chosen.value_or(labSetting), defaultFile);
}

} // namespace

db::Location databaseLocation()
{
    if (jobLocation)
        return *jobLocation;
    return locationFor(chosen ? std::string() : lab::readSettings(lab::settingsPath()).database);
}

namespace {

// The database a command works on: none kept, or an address that cannot be
// used, is the command's error.
db::Location keptDatabase()
{
    const db::Location location = databaseLocation();
    if (location.kind == db::Location::Kind::None)
        throw db::Error(db::Failure::Unavailable, "no results database is kept (none)");
    if (location.kind == db::Location::Kind::Unusable)
        throw db::Error(db::Failure::Unavailable, location.problem);
    return location;
}

// What fails on a database names it.
template <typename Act> void namingIt(db::Connection &connection, Act act)
{
    try {
        act();
    } catch (const db::Error &e) {
        throw db::Error(e.failure(), connection.where() + ": " + e.what());
    }
}

} // namespace

std::unique_ptr<db::Connection> openDatabaseToRead()
{
    const db::Location location = keptDatabase();
    std::error_code ec;
    if (location.kind == db::Location::Kind::Sqlite && !std::filesystem::exists(location.target, ec))
        throw db::Error(db::Failure::Unavailable, location.target + ": no results database there (no job stored yet)");
    std::unique_ptr<db::Connection> connection = db::openToRead(location);
    namingIt(*connection, [&] { db::checkReadable(*connection); });
    return connection;
}

std::string prepareDatabase()
{
    std::unique_ptr<db::Connection> connection = db::open(keptDatabase());
    namingIt(*connection, [&] { db::migrate(*connection); });
    return connection->where();
}

void startDatabase(const DatabaseNews &news)
{
    closeDatabase();
    currentJob = db::newJobId();
    drainedAtEnd = false;
    const db::Location location = locationFor(labSettings().database);
    jobLocation = location;
    ending = {};
    switch (location.kind) {
    case db::Location::Kind::None: return;
    case db::Location::Kind::Unusable:
        ending.kind = DatabaseEnd::Kind::NotUsed;
        ending.problem = location.problem;
        if (news)
            news({db::RecorderNews::Kind::NotUsed, {}, location.problem, currentJob});
        return;
    case db::Location::Kind::Sqlite:
    case db::Location::Kind::Postgres: break;
    }
    ending.kind = DatabaseEnd::Kind::Used;
    ending.where = location.shown;
    if (!location.weakTls.empty()) {
        std::cerr << "p_tarvo: the results database " << location.shown << " is reached with " << location.weakTls
                  << ": the server's certificate is not verified, so another machine could pose as it" << std::endl;
        results::journal().header().certificate.databaseTls = location.weakTls;
    }
    db::JobContext context;
    context.jobId = currentJob;
    context.bench = db::benchName();
    context.software = std::string("p_tarvo ") + TARVO_PROGRAM_VERSION;
    recorder = std::make_unique<db::Recorder>(location, context, news);
    results::journal().addListener(recorder.get());
}

void databaseJobEnded(const std::string &endedOn, const std::function<void()> &whileWaiting)
{
    if (!recorder)
        return;
    results::journal().removeListener(recorder.get());
    recorder->jobEnded(results::journal().job(), endedOn);
    constexpr double slice = 0.05;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(databaseDrainSeconds);
    for (;;) {
        drainedAtEnd = recorder->drain(slice);
        if (drainedAtEnd || std::chrono::steady_clock::now() >= deadline)
            break;
        if (whileWaiting)
            whileWaiting();
    }
    if (whileWaiting)
        whileWaiting();
}

void reportWritten(const std::string &number)
{
    if (recorder)
        recorder->reportNumbered(results::journal().job(), number);
}

DatabaseEnd closeDatabase()
{
    if (recorder) {
        // A database that kept up gets the time again for what came after
        // the job's end (its report's number); one in trouble has had its time.
        if (drainedAtEnd)
            recorder->drain(databaseDrainSeconds);
        recorder->close();
        results::journal().removeListener(recorder.get());
        ending.unstored = recorder->unstored();
        ending.writerSeconds = recorder->processorSeconds();
        recorder.reset();
        // Deleted while the job ran, the file took every write and kept none.
        std::error_code ec;
        ending.vanished = jobLocation && jobLocation->kind == db::Location::Kind::Sqlite &&
            !std::filesystem::exists(jobLocation->target, ec) && !ec;
    }
    return ending;
}

std::string databaseSummary(const DatabaseEnd &end)
{
    switch (end.kind) {
    case DatabaseEnd::Kind::None: return "Results database: none";
    case DatabaseEnd::Kind::NotUsed: return "Results database: none (" + end.problem + ")";
    case DatabaseEnd::Kind::Used: break;
    }
    std::string text = "Results database: " + end.where;
    if (end.vanished)
        return text + " (файла больше нет: он удалён во время работы, записанное в него потеряно)";
    if (end.unstored.any())
        text += " (не сохранено: " + db::unstoredText(end.unstored) + ")";
    return text;
}

} // namespace feed
