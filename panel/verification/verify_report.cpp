// "Отчёт о поверке": the verification report of this program run, written
// where the operator chooses.
#include <filesystem>
#include <string>

#include "panel/results/report_writer.h"
#include "panel/verification/verification.h"
#include "panel/verification/verify_internal.h"
#include "platform/ui/ui.h"

namespace {

const char reportTitle[] = "Отчёт о поверке";

} // namespace

bool writeReportTo(const std::string &path, std::string *problem)
{
    const results::ReportWriter writer = results::reportWriter();
    if (!writer) {
        *problem = "программа собрана без построения отчёта";
        return false;
    }
    return writer(results::journal().job(), path, problem);
}

void writeReport(int, int, void *, int)
{
    ui::FileSelectOptions options;
    options.defaultDirectory = "";
    options.defaultFileSpec = "*.pdf";
    options.fileTypeList = "*.pdf";
    options.title = reportTitle;
    std::string path;
    if (ui::FileSelectPopup(options, &path) <= 0 || path.empty())
        return;
    if (std::filesystem::path(path).extension().empty())
        path += ".pdf";
    std::string problem;
    if (writeReportTo(path, &problem))
        verify::showStatus("Отчёт о поверке записан: " + path);
    else
        ui::MessagePopup(reportTitle, "Отчёт не записан:\n" + problem);
}
