#include "panel/history/history_command.h"

#include "panel/history/history_read.h"
#include "panel/history/history_text.h"

namespace history {

namespace {

std::string whose(const HistoryRequest &request)
{
    return request.module.empty() ? std::string("all modules") : "module " + request.module;
}

std::string jobsText(std::size_t count) { return std::to_string(count) + (count == 1 ? " job" : " jobs"); }

} // namespace

int runHistory(const HistoryRequest &request, std::ostream &out, std::ostream &err, const Opener &open)
{
    std::vector<JobEntry> jobs;
    std::string where;
    try {
        const std::unique_ptr<db::Connection> connection = open();
        where = connection->where();
        jobs = jobsOf(*connection, request.module);
    } catch (const db::Error &e) {
        err << "p_tarvo: the results database cannot be read: " << e.what() << std::endl;
        return 1;
    }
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
