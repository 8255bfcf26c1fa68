/*
 * Opens the program's SQLite results database and draws from it what a report says since the last
 * calibration. The two-argument sinceLastCalibration opens a connection for one call, passes it to
 * the overload that takes one, and turns a db::Error into text, so an unreadable database does not
 * stop the report.
 */
#include "panel/history/history_database.h"

#include <filesystem>

#include "panel/database/schema.h"
#include "panel/history/history_read.h"
#include "panel/lab/report_number.h"

namespace history {

std::unique_ptr<db::Connection> openResultsDatabase()
{
    const std::filesystem::path path = std::filesystem::path(lab::stateFolder()) / "results.db";
    // Reading makes no database: a missing one is most often a state folder
    // given wrong.
    std::error_code ec;
    // With an error code exists does not throw; a path that cannot be examined counts as missing.
    if (!std::filesystem::exists(path, ec))
        throw db::Error(db::Failure::Unavailable, path.string() + ": no results database there (no job stored yet)");
    std::unique_ptr<db::Connection> connection = db::openSqlite(path.string());
    db::migrate(*connection);
    return connection;
}

SinceLast sinceLastCalibration(const results::Job &job, const std::string &currentJobId)
{
    try {
        const std::unique_ptr<db::Connection> connection = openResultsDatabase();
        return sinceLastCalibration(*connection, job, currentJobId);
    } catch (const db::Error &e) {
        SinceLast since;
        since.module = job.module.name();
        since.unavailable = e.what();
        return since;
    }
}

} // namespace history
