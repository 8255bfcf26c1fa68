// The job of one program run: who is measured with what, and the results
// files written as results come in.
#include "panel/feed/feed.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "panel/feed/database_job.h"
#include "panel/gauge/gauge.h"
#include "panel/results/results_file.h"
#include "panel/si/si.h"
#include "platform/core/clock.h"
#include "platform/core/instant_text.h"

namespace feed {

namespace {

std::unique_ptr<results::ResultsFiles> files;
// Kept past the end of the job, for whoever says where they are.
std::string lastResults, lastCalibration;
std::vector<results::FileState> lastFiles;
std::string stamp;
// The module opened last, which the operator is working on now.
results::ModuleIdentity opened;

std::string wallClock(const char *format)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// The multimeter open now; kind empty without one.
results::MeterIdentity openMeter()
{
    results::MeterIdentity meter;
    const InstrRecord *record = nullptr;
    if (viHP1412) {
        meter.kind = "HP E1412";
        record = hp1412;
    } else if (viHP3458) {
        meter.kind = "HP 3458A";
        meter.resource = "GPIB0::22::INSTR";
    } else if (viDMM) {
        meter.kind = "DMM";
        record = dmm;
    } else if (viDMM1) {
        meter.kind = "ЦMM1";
        record = dmm;
    } else if (viM_DMM1) {
        meter.kind = "МЦMM";
        record = dmm;
    }
    if (record) {
        meter.resource = record->Address;
        meter.description = record->Description;
    }
    return meter;
}

// The multimeter in use, as the series or calibration point it serves begins.
void noteMeter()
{
    const results::MeterIdentity meter = openMeter();
    if (!meter.kind.empty()) {
        results::journal().meterInUse(meter);
        referenceMeterNoted(meter.resource);
    }
}

} // namespace

std::optional<CalibrationNote> chosenMeterNoted()
{
    const results::MeterIdentity meter = openMeter();
    if (meter.kind.empty())
        return std::nullopt;
    return referenceMeterNoted(meter.resource);
}

void beginJob(const results::Limits &limits, const char *protocolFile, const std::string &pointsFile,
              results::ResultsFiles::Trouble trouble, const DatabaseNews &news)
{
    results::Journal &journal = results::journal();
    if (files)
        journal.removeListener(files.get());
    journal.clear();
    journal.setClock([] { return tv::currentClock().now(); });
    journal.setInstrumentWitness(noteMeter);
    results::Job &job = journal.header();
    job.startedOn = tv::instantText(std::time(nullptr));
    job.pointsFile = pointsFile.empty() ? "встроенные значения" : pointsFile;
    job.limits = limits;
    readLabSettings();
    protocolChosen(protocolFile);
    lastResults.clear();
    lastCalibration.clear();
    lastFiles.clear();
    stamp = wallClock("%Y%m%d-%H%M%S");
    files = std::make_unique<results::ResultsFiles>(stamp, std::move(trouble));
    journal.addListener(files.get());
    startDatabase(news);
}

void moduleOpened(const InstrRecord &record, const std::string &serial)
{
    opened = {record.Description, serial, record.Firmware, record.Address};
    results::journal().moduleInUse(opened);
}

const results::ModuleIdentity &openedModule() { return opened; }

bool asFoundRecorded(results::Quantity quantity)
{
    for (const results::Series &series : results::journal().job().series)
        if (series.quantity == quantity && series.module == opened && !series.rows.empty())
            return true;
    return false;
}

void endJob(const std::function<void()> &whileWaiting)
{
    const results::Series *open = results::journal().openSeries();
    if (open && open->origin == results::Origin::Automatic)
        results::journal().endSeries(results::SeriesEnd::Failed, "программа завершена во время серии");
    else
        results::journal().endSeries(results::SeriesEnd::Complete);
    if (files) {
        results::journal().removeListener(files.get());
        lastResults = files->resultsPath();
        lastCalibration = files->calibrationPath();
        lastFiles = {files->results(), files->calibration()};
    }
    files.reset();
    databaseJobEnded(tv::instantText(std::time(nullptr)), whileWaiting);
}

std::vector<results::FileState> resultsFiles()
{
    if (files)
        return {files->results(), files->calibration()};
    return lastFiles;
}

std::string resultsFile() { return files ? files->resultsPath() : lastResults; }

std::string calibrationFile() { return files ? files->calibrationPath() : lastCalibration; }

std::string reportBesideProtocol()
{
    std::filesystem::path folder = std::filesystem::path(results::journal().job().protocolFile).parent_path();
    return (folder / ("tarvo-report-" + stamp + ".pdf")).string();
}

} // namespace feed
