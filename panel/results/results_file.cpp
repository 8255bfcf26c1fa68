#include "panel/results/results_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iterator>

#include <csv.h>

namespace results {

namespace {

namespace fs = std::filesystem;

const char *const resultsHeader[] = {"run_started", "series",    "quantity", "origin", "series_started_s",
                                     "channel",     "set_value", "measured", "error",  "limit",
                                     "unit",        "verdict",   "note",     nullptr};

const char *const calibrationHeader[] = {"run_started", "time_s",   "event", "channel", "range", "point",
                                         "nominal",     "measured", "code",  "stored",  "note",  nullptr};

const char *calibrationEventName(CalibrationOrigin origin)
{
    return origin == CalibrationOrigin::Automatic ? "automatic" : "entered";
}

} // namespace

std::string numberText(double value)
{
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc{} ? std::string(text, end) : std::string();
}

ResultsFiles::ResultsFiles(std::string stamp) : stamp_(std::move(stamp)) {}

ResultsFiles::~ResultsFiles()
{
    for (File *file : {&results_, &calibration_})
        if (file->handle)
            std::fclose(file->handle);
}

// Created at its first row, so a run with no results leaves no empty file;
// an existing file of the same name is never overwritten.
bool ResultsFiles::ready(const Job &job, File &file, const char *kind, const char *const *header)
{
    if (file.handle)
        return true;
    if (!file.path.empty())
        return false; // creating it failed once; the problem is reported
    fs::path base = fs::path(job.protocolFile).parent_path();
    if (base.empty())
        base = ".";
    fs::path path = base / ("tarvo-" + std::string(kind) + "-" + stamp_ + ".csv");
    for (int n = 2; fs::exists(path); ++n)
        path = base / ("tarvo-" + std::string(kind) + "-" + stamp_ + "-" + std::to_string(n) + ".csv");
    file.path = path.string();
    file.handle = std::fopen(file.path.c_str(), "wx");
    if (!file.handle) {
        problem_ = file.path + ": " + std::strerror(errno);
        return false;
    }
    std::string fields[16];
    std::size_t count = 0;
    for (; header[count]; ++count)
        fields[count] = header[count];
    writeRow(file, fields, count);
    return true;
}

void ResultsFiles::writeRow(File &file, const std::string *fields, std::size_t count)
{
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            ok = std::fputc(',', file.handle) != EOF && ok;
        ok = csv_fwrite(file.handle, fields[i].data(), fields[i].size()) == 0 && ok;
    }
    ok = std::fputs("\r\n", file.handle) != EOF && ok;
    // Flushed row by row: a program that stops loses nothing written.
    ok = std::fflush(file.handle) == 0 && ok;
    if (!ok)
        problem_ = file.path + ": " + std::strerror(errno);
}

void ResultsFiles::rowAdded(const Job &job, const Series &series, const Row &row)
{
    if (!ready(job, results_, "results", resultsHeader))
        return;
    const std::string fields[] = {
        job.startedOn,
        std::to_string(series.number),
        quantityName(series.quantity),
        originName(series.origin),
        numberText(series.startedAt),
        std::to_string(row.channel),
        numberText(row.setValue),
        row.measured ? numberText(*row.measured) : std::string(),
        row.measured ? numberText(row.error) : std::string(),
        numberText(row.limit),
        unitOf(series.quantity),
        verdictName(row.verdict),
        row.whyNotMeasured,
    };
    writeRow(results_, fields, std::size(fields));
}

void ResultsFiles::calibrationAdded(const Job &job, const CalibrationEvent &event)
{
    if (!ready(job, calibration_, "calibration", calibrationHeader))
        return;
    const std::string fields[] = {
        job.startedOn,
        numberText(event.at),
        calibrationEventName(event.origin),
        std::to_string(event.channel),
        std::to_string(event.range),
        std::to_string(event.point),
        numberText(event.nominal),
        numberText(event.measured),
        std::to_string(event.code),
        event.stored ? "yes" : "no",
        event.whySkipped,
    };
    writeRow(calibration_, fields, std::size(fields));
}

void ResultsFiles::flashAdded(const Job &job, const FlashEvent &event)
{
    if (!ready(job, calibration_, "calibration", calibrationHeader))
        return;
    const std::string fields[] = {
        job.startedOn,
        numberText(event.at),
        "flash write",
        "",
        "",
        "",
        "",
        "",
        "",
        event.written ? "yes" : "no",
        event.written ? std::string() : "status " + std::to_string(event.status),
    };
    writeRow(calibration_, fields, std::size(fields));
}

} // namespace results
