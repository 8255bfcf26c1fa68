/*
 * Runs a history request: it opens the database, reads the jobs, then prints them as a table,
 * writes them to a CSV file, or does both. The export path is checked while the connection is
 * open, because the check must know which file is the database. Results go to out and complaints
 * to err, and the return value is the exit status.
 */
#include "panel/history/history_command.h"

#include "panel/history/history_read.h"
#include "panel/history/history_text.h"

#include <filesystem>
#include <system_error>

namespace history {

namespace {

namespace fs = std::filesystem;

std::string whose(const HistoryRequest &request)
{
    return request.module.empty() ? std::string("all modules") : "module " + request.module;
}

std::string jobsText(std::size_t count) { return std::to_string(count) + (count == 1 ? " job" : " jobs"); }

// Whether two paths name one file, or path is one of the database file's
// own companions (its journal, its write-ahead log).
bool isDatabaseFile(const fs::path &path, const std::string &database)
{
    // equivalent compares the files themselves, so a relative path or a link to the database is
    // recognised too. For a file that does not exist it sets ec and returns false, which here
    // means no match.
    std::error_code ec;
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        if (fs::equivalent(path, database + suffix, ec))
            return true;
    return false;
}

// Why the export must not be written to path; empty when it may. The file is
// written beside and renamed over path, so whatever path was is replaced.
std::string refusal(const std::string &path, const db::Connection &connection, bool force)
{
    std::error_code ec;
    // Comes before any look at force, so --force cannot replace the database or its companions.
    if (connection.engine() == db::Engine::Sqlite && isDatabaseFile(path, connection.where()))
        return "it is the results database being read";
    // symlink_status describes the link itself, so a link whose target is gone still counts as
    // something present.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status))
        return {};
    if (fs::is_directory(status))
        return "it is a folder";
    if (!fs::is_regular_file(status) && !fs::is_symlink(status))
        return "it is not a regular file (a device, a FIFO or a socket)";
    if (!force)
        return std::string(fs::is_symlink(status) ? "it is a symbolic link" : "the file exists") +
            "; --force replaces it";
    // Reached only with force. status follows the link, so a link to a folder or a device is
    // refused, and so is one that leads nowhere.
    if (fs::is_symlink(status) && !fs::is_regular_file(fs::status(path, ec)))
        return "it links to something that is not a regular file";
    return {};
}

} // namespace

int runHistory(const HistoryRequest &request, std::ostream &out, std::ostream &err, const Opener &open)
{
    std::vector<JobEntry> jobs;
    std::vector<std::string> unreadable;
    // Declared outside the try so that the handler can name the database; it is still empty when
    // opening itself failed.
    std::string where;
    try {
        const std::unique_ptr<db::Connection> connection = open();
        where = connection->where();
        // Checked before the jobs are read, so a refused export ends the run with status 1 and no
        // table, even if printing was asked for.
        if (!request.exportPath.empty()) {
            if (const std::string why = refusal(request.exportPath, *connection, request.force); !why.empty()) {
                err << "p_tarvo: the history was not written to " << request.exportPath << ": " << why << std::endl;
                return 1;
            }
        }
        // The jobs are held in memory from here on; the connection closes at the end of the try
        // block, before anything is printed or written.
        jobs = jobsOf(*connection, request.module, &unreadable);
    } catch (const db::Error &e) {
        err << "p_tarvo: the results database " << (where.empty() ? std::string() : where + " ")
            << "cannot be read: " << e.what() << std::endl;
        return 1;
    }
    // The rest of the history stands; what could not be read is named.
    for (const std::string &job : unreadable)
        err << "p_tarvo: left out, cannot be read: " << job << std::endl;
    if (request.print) {
        out << "Jobs of " << whose(request) << " in the results database " << where << ":\n" << tableText(jobs);
        if (jobs.empty())
            out << (request.module.empty() ? std::string("No job is stored.")
                                           : "No job of module " + request.module + " is stored.")
                << "\n";
        out.flush();
    }
    if (!request.exportPath.empty()) {
        std::string problem;
        // A failure here comes after the table, so status 1 may follow a complete printout.
        if (!writeCsvFile(request.exportPath, jobs, &problem)) {
            err << "p_tarvo: the history was not written to " << request.exportPath << ": " << problem << std::endl;
            return 1;
        }
        out << "History of " << whose(request) << " written to " << request.exportPath << ": " << jobsText(jobs.size())
            << std::endl;
    }
    return 0;
}

} // namespace history
