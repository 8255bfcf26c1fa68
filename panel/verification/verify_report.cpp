// "Отчёт о поверке": the verification report of this program run, written
// where the operator chooses.
#include <cctype>
#include <ctime>
#include <filesystem>
#include <string>

#include "panel/feed/feed.h"
#include "panel/results/journal.h"
#include "panel/results/report_writer.h"
#include "panel/verification/verification.h"
#include "panel/verification/verify_channel.h"
#include "platform/ui/ui.h"

namespace {

const char reportTitle[] = "Отчёт о поверке";

// "tarvo-report-<module serial or resource>-<date>.pdf" in the protocol's
// folder (the working folder before any protocol).
std::string proposedReportPath()
{
    const results::Job &job = results::journal().job();
    std::string module = job.module.name();
    // The module's own words become part of a file name: keep them to plain
    // characters, so that none of them can lead into another folder.
    for (char &c : module)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    const std::string name = "tarvo-report-" + (module.empty() ? std::string() : module + "-") + date + ".pdf";
    const std::filesystem::path folder = std::filesystem::path(job.protocolFile).parent_path();
    return ((folder.empty() ? std::filesystem::current_path() : folder) / name).string();
}

} // namespace

bool writeReportTo(const std::string &path, std::string *problem)
{
    const results::ReportWriter writer = results::reportWriter();
    if (!writer) {
        *problem = "программа собрана без построения отчёта";
        return false;
    }
    std::string number;
    if (!writer(results::journal().job(), path, problem, &number))
        return false;
    feed::reportWritten(number);
    return true;
}

void writeReport(int, int, void *, int)
{
    ui::FileSelectOptions options;
    // Offered by name beside the protocol; the operator may choose another.
    const std::filesystem::path proposed = proposedReportPath();
    options.defaultDirectory = proposed.parent_path().string();
    options.defaultFileSpec = proposed.filename().string();
    options.fileTypeList = "*.pdf";
    options.title = reportTitle;
    std::string path;
    if (ui::FileSelectPopup(options, &path) <= 0 || path.empty())
        return;
    if (std::filesystem::path(path).extension().empty())
        path += ".pdf";
    std::string problem;
    if (writeReportTo(path, &problem))
        verify::showStatus("Отчёт о поверке записан: " + path, StatusKind::News);
    else
        ui::MessagePopup(reportTitle, "Отчёт не записан:\n" + problem);
}
