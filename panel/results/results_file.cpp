/*
 * Writes the job's events as CSV rows into two files, one for series and one for calibration
 * points and flash writes. Each event goes the same way: ready() makes the file with its header if
 * there is none yet, the fields are put together in header order, and writeRow() appends them as
 * one line. writeRow() relies on the descriptor ready() has opened, so ready() must come first and
 * its refusal ends the event. Failures are not passed back to the caller: they are counted as lost
 * rows, and the first for each file is told through trouble_ and kept for problem().
 */
#include "panel/results/results_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <vector>

#include <csv.h>

#include "platform/core/whole_write.h"

namespace results {

namespace {

namespace fs = std::filesystem;

// The order is the file's format: the five fields from seriesRow() and the thirteen its callers
// add must match these eighteen names one for one. The null ends the list for the loop in ready().
const char *const resultsHeader[] = {"run_started",
                                     "series",
                                     "quantity",
                                     "origin",
                                     "series_started_s",
                                     "channel",
                                     "set_value",
                                     "measured",
                                     "error",
                                     "limit",
                                     "unit",
                                     "verdict",
                                     "note",
                                     "module",
                                     "multimeter",
                                     "expanded_uncertainty",
                                     "uncertainty_ratio",
                                     "decision",
                                     nullptr};

// Shared by pointRow() and flashAdded(), which both fill all eleven columns, with blanks where one
// does not apply.
const char *const calibrationHeader[] = {"run_started", "time_s",   "event", "channel", "range", "point",
                                         "nominal",     "measured", "code",  "stored",  "note",  nullptr};

// Gives, for example, "complete; 30 of 32 steps"; the place is added only where one was given, the
// count only where a list was run.
std::string endNote(const Series &series)
{
    std::string note = endName(series.end);
    if (!series.where.empty())
        note += ": " + series.where;
    if (series.plannedSteps > 0)
        note += "; " + std::to_string(series.rows.size()) + " of " + std::to_string(series.plannedSteps) + " steps";
    return note;
}

} // namespace

std::string csvLine(const std::string *fields, std::size_t count)
{
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            line += ',';
        // The worst case is a text made of quotes alone: each is doubled and two more enclose the
        // field. For a"b that reserves 8 bytes, csv_write uses 6, and the resize drops the rest.
        std::string quoted(fields[i].size() * 2 + 2, '\0');
        quoted.resize(csv_write(quoted.data(), quoted.size(), fields[i].data(), fields[i].size()));
        line += quoted;
    }
    return line + "\r\n";
}

// The shortest decimal text that reads back as the same double, with a point whatever the locale,
// so it never clashes with the comma between fields.
std::string numberText(double value)
{
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc{} ? std::string(text, end) : std::string();
}

std::string rowsNotWrittenText(int rows)
{
    return counted(rows, "строка не записана", "строки не записаны", "строк не записано");
}

ResultsFiles::ResultsFiles(std::string stamp, Trouble trouble) : stamp_(std::move(stamp)), trouble_(std::move(trouble))
{
}

// A descriptor below zero means no file is open, so there is nothing to close.
ResultsFiles::~ResultsFiles()
{
    for (File *file : {&results_, &calibration_})
        if (file->fd >= 0)
            ::close(file->fd);
}

// Gives the first trouble found, looking at the results file before the calibration file; empty
// when neither had any.
std::string ResultsFiles::problem() const
{
    for (const File *file : {&results_, &calibration_})
        if (!file->state.problem.empty())
            return file->state.path + ": " + file->state.problem;
    return {};
}

void ResultsFiles::failed(File &file, int error)
{
    // Counts every loss, while the reason is stored and told only once: a full disk would
    // otherwise raise the same message for each row.
    ++file.state.rowsLost;
    if (!file.state.problem.empty())
        return;
    file.state.problem = std::strerror(error);
    if (trouble_)
        trouble_(file.state.path, file.state.problem);
}

// Created at its first row, so a run with no results leaves no empty file;
// an existing file of the same name is never overwritten.
bool ResultsFiles::ready(const Job &job, File &file, const char *kind, const char *const *header)
{
    if (file.fd >= 0)
        return true;
    // A path without a descriptor marks a file that could not be made. It is not tried again, so
    // the later rows are only counted as lost.
    if (!file.state.path.empty()) {
        ++file.state.rowsLost; // making it failed once; that was told
        return false;
    }
    // The files go beside the protocol file; a bare file name has an empty parent path, which
    // means the current directory.
    fs::path base = fs::path(job.protocolFile).parent_path();
    if (base.empty())
        base = ".";
    fs::path path = base / ("tarvo-" + std::string(kind) + "-" + stamp_ + ".csv");
    std::error_code ec;
    // The first free name is taken: the plain one, then the same with -2, -3 and so on.
    for (int n = 2; fs::exists(path, ec); ++n)
        path = base / ("tarvo-" + std::string(kind) + "-" + stamp_ + "-" + std::to_string(n) + ".csv");
    file.state.path = path.string();
    // O_EXCL makes the open fail if another program created the name after the check above, and
    // O_APPEND puts each write at the file's end.
    file.fd = ::open(file.state.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (file.fd < 0) {
        failed(file, errno);
        return false;
    }
    // Must hold the longest header, now eighteen names; a header of more than 24 needs a larger
    // array.
    std::string fields[24];
    std::size_t count = 0;
    for (; header[count]; ++count)
        fields[count] = header[count];
    if (!tv::appendWhole(file.fd, csvLine(fields, count))) {
        // A file without its header is no results file: none is left.
        const int error = errno;
        ::close(file.fd);
        // Back to "not open" while the path stays set, so the next call takes the failed branch
        // above and the destructor does not close the descriptor again.
        file.fd = -1;
        ::unlink(file.state.path.c_str());
        // Uses the errno saved before close and unlink, which may overwrite it. The loss counted
        // is the row that was waiting for this file.
        failed(file, error);
        return false;
    }
    file.state.exists = true;
    return true;
}

// Written in one piece straight to the file, so that a program that stops
// loses nothing written, and a row that does not fit leaves no part behind.
bool ResultsFiles::writeRow(File &file, const std::string *fields, std::size_t count)
{
    if (tv::appendWhole(file.fd, csvLine(fields, count)))
        return true;
    failed(file, errno);
    return false;
}

namespace {

// The columns every row of a series begins with, then the row's own.
std::vector<std::string> seriesRow(const Job &job, const Series &series, std::initializer_list<std::string> rest)
{
    // These are the first five columns of resultsHeader; rest has to begin at "channel".
    std::vector<std::string> fields = {job.startedOn, std::to_string(series.number), quantityName(series.quantity),
                                       originName(series.origin), numberText(series.startedAt)};
    fields.insert(fields.end(), rest);
    return fields;
}

// A calibration point's row as an event names it at a time.
std::vector<std::string> pointRow(const Job &job, double at, const std::string &event, const CalibrationEvent &point,
                                  bool stored, const std::string &note)
{
    return {job.startedOn,
            numberText(at),
            event,
            std::to_string(point.channel),
            std::to_string(point.range),
            std::to_string(point.point),
            numberText(point.nominal),
            numberText(point.measured),
            std::to_string(point.code),
            stored ? "yes" : "no",
            note};
}

} // namespace

void ResultsFiles::rowAdded(const Job &job, const Series &series, const Row &row)
{
    if (!ready(job, results_, "results", resultsHeader))
        return;
    // Without a reading, the measured value, error and decision stay blank; the row's error of 0
    // would read as an exact match.
    const std::vector<std::string> fields = seriesRow(
        job, series,
        {
            std::to_string(row.channel),
            numberText(row.setValue),
            row.measured ? numberText(*row.measured) : std::string(),
            row.measured ? numberText(row.error) : std::string(),
            numberText(row.limit),
            unitOf(series.quantity),
            verdictName(row.verdict),
            row.whyNotMeasured,
            series.module.name(),
            series.meter.name(),
            row.expanded ? numberText(*row.expanded) : std::string(),
            row.decision().ratio ? numberText(*row.decision().ratio) : std::string(),
            row.verdict == Verdict::NotMeasured ? std::string() : uncertainty::decisionName(row.decision().decision),
        });
    writeRow(results_, fields.data(), fields.size());
}

// One row closes each series that has results: how it ended and its verdict
// as a whole, so that a series cut short never reads as passed.
void ResultsFiles::seriesEnded(const Job &job, const Series &series)
{
    // Emptiness is tested first, since ready() would create the file for a series that has nothing
    // to show.
    if (series.rows.empty() || !ready(job, results_, "results", resultsHeader))
        return;
    // Channel to limit are blank, which together with the "series ..." verdict tells this row from
    // a measurement.
    const std::vector<std::string> fields =
        seriesRow(job, series,
                  {"", "", "", "", "", unitOf(series.quantity), seriesVerdictName(series.verdict()), endNote(series),
                   series.module.name(), series.meter.name(), "", "", ""});
    writeRow(results_, fields.data(), fields.size());
}

void ResultsFiles::calibrationAdded(const Job &job, const CalibrationEvent &event)
{
    if (!ready(job, calibration_, "calibration", calibrationHeader))
        return;
    const std::vector<std::string> fields =
        pointRow(job, event.at, calibrationOriginName(event.origin), event, event.stored, event.whySkipped);
    writeRow(calibration_, fields.data(), fields.size());
}

// One row per point put back, so that the rows before still read true: the
// point was stored then, and is no longer.
void ResultsFiles::calibrationsWithdrawn(const Job &job, std::size_t first)
{
    if (!ready(job, calibration_, "calibration", calibrationHeader))
        return;
    for (std::size_t i = first; i < job.calibrations.size(); ++i) {
        const CalibrationEvent &event = job.calibrations[i];
        // Points from first on that were never stored were not put back either, and get no row.
        if (!event.withdrawn)
            continue;
        // Carries the time of withdrawal, not of the measurement, and "no" under stored; the
        // channel, range, point and values repeat those of the earlier row, so the two can be
        // matched.
        const std::vector<std::string> fields = pointRow(job, event.withdrawnAt, "withdrawn", event, false,
                                                         "калибровка остановлена: прежнее значение точки возвращено");
        writeRow(calibration_, fields.data(), fields.size());
    }
}

void ResultsFiles::flashAdded(const Job &job, const FlashEvent &event)
{
    if (!ready(job, calibration_, "calibration", calibrationHeader))
        return;
    // Flash writes share the calibration file, so its rows show which points came before a write.
    // The six blanks stand for channel to code, "stored" tells whether the write succeeded, and
    // the note gives the status only when it did not.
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
