/*
 * Turns job entries into an aligned table for the terminal and into CSV text that can be saved to
 * a file. For the table, names are cleaned by shown(), measured by screenWidth() and padded with
 * spaces; both decode through nextCodePoint, so they agree on where a character ends and what a
 * bad byte counts for. The CSV takes the entries' fields as stored, and writeCsvFile puts it in
 * place through a temporary file.
 */
#include "panel/history/history_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "panel/results/results_file.h"
#include "platform/core/whole_write.h"

namespace history {

namespace {

namespace fs = std::filesystem;

constexpr char none[] = "—";

// Same order as the cells in tableRow. Column widths are sized from this header, so a row with
// more cells would index past them.
const char *const tableHeader[] = {"Date",
                                   "Bench",
                                   "Operator",
                                   "Report",
                                   "Module",
                                   "Calibrated",
                                   "Voltage as found",
                                   "Voltage as left",
                                   "Current as found",
                                   "Current as left"};
// Same order as the fields listed in csvText; nothing checks that the two agree.
const char *const csvHeader[] = {"job_id",          "started_on",       "bench",          "operator",
                                 "report_number",   "module",           "calibrated",     "voltage_as_found",
                                 "voltage_as_left", "current_as_found", "current_as_left"};

std::string orNone(const std::string &text) { return text.empty() ? none : text; }

// The bench's own date and time, its offset from UTC left out.
std::string dateText(const std::string &startedOn)
{
    // Date, separator and time to the second take 10 + 1 + 8 = 19 characters. Shorter text is kept
    // whole.
    std::string text = startedOn.substr(0, 19);
    if (text.size() > 10 && text[10] == 'T')
        text[10] = ' ';
    return text;
}

// Every field quoted, as the results files write them.
std::string csvLine(const std::vector<std::string> &fields) { return results::csvLine(fields.data(), fields.size()); }

// A code point from the UTF-8 text at i, i moved past it; a byte that starts
// no valid sequence counts as one character.
char32_t nextCodePoint(const std::string &text, std::size_t &i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i);
    // The leading bits give the length: 110 two bytes, 1110 three, 11110 four. A continuation byte
    // such as 0x80 matches none and gives 0.
    int length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : (first >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text also lands here. Moving on by one byte is what
    // lets the callers' loops end.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the first byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 80 94
    // starts as 2, becomes 0x80 and then 0x2014.
    char32_t code = length == 1 ? first : first & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Only the first byte is given up, so E2 41 42 yields U+FFFD and then still A and B.
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return code;
}

bool combining(char32_t c)
{
    // The zero-width space and joiner are counted here too, as they take no column either.
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
        (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200D;
}

bool wide(char32_t c)
{
    // The ranges stop short of U+303F and of the halfwidth forms from U+FF61, which take one
    // column.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// A stored name as the terminal may show it: control characters (escape
// sequences that would move the cursor or recolour the screen among them)
// become U+FFFD, and text that is not UTF-8 is shown byte by byte the same way.
std::string shown(const std::string &stored)
{
    std::string text;
    // No increment here: nextCodePoint moves i on by at least one byte.
    for (std::size_t i = 0; i < stored.size();) {
        const std::size_t from = i;
        const char32_t c = nextCodePoint(stored, i);
        // U+FFFD stands for an undecodable byte as well as for itself, and both are written as the
        // same three bytes.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFD)
            text += "\xEF\xBF\xBD";
        else
            text.append(stored, from, i - from);
    }
    return text;
}

std::vector<std::string> tableRow(const JobEntry &job)
{
    return {shown(dateText(job.startedOn)),
            shown(orNone(job.bench)),
            shown(orNone(job.operatorName)),
            shown(orNone(job.reportNumber)),
            shown(job.module),
            job.calibrated ? "yes" : "no",
            shortVerdict(job.voltage.asFound),
            shortVerdict(job.voltage.asLeft),
            shortVerdict(job.current.asFound),
            shortVerdict(job.current.asLeft)};
}

} // namespace

std::size_t screenWidth(const std::string &text)
{
    // An e followed by U+0301 is two code points but one column; a Chinese character is three
    // bytes but two columns.
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        width += combining(c) ? 0 : wide(c) ? 2 : 1;
    }
    return width;
}

std::string shortVerdict(const std::string &stored)
{
    constexpr std::string_view prefix = "series ";
    if (stored.empty())
        return none;
    // rfind from position 0 matches at the start only: "series pass" becomes "pass", and text
    // without the prefix is returned as it is.
    return stored.rfind(prefix, 0) == 0 ? stored.substr(prefix.size()) : stored;
}

std::string tableText(const std::vector<JobEntry> &jobs)
{
    // The header goes in as a row, so its names count towards the widths and an empty history
    // still prints it.
    std::vector<std::vector<std::string>> rows{{std::begin(tableHeader), std::end(tableHeader)}};
    for (const JobEntry &job : jobs)
        rows.push_back(tableRow(job));
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto &row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], screenWidth(row[c]));
    std::string text;
    for (const auto &row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Pads to the column width plus a gap of two: a 5-column cell in a 7-column column
            // gets 4 spaces. The width is the column's maximum, so the subtraction cannot go below
            // zero. The last column gets no trailing spaces.
            if (c + 1 < row.size())
                line += std::string(widths[c] - screenWidth(row[c]) + 2, ' ');
        }
        text += line + "\n";
    }
    return text;
}

std::string csvText(const std::vector<JobEntry> &jobs)
{
    std::string text = csvLine({std::begin(csvHeader), std::end(csvHeader)});
    // Verdicts go in as stored, with the prefix the table cuts off, and a missing one stays an
    // empty field.
    for (const JobEntry &job : jobs)
        text += csvLine({job.jobId, job.startedOn, job.bench, job.operatorName, job.reportNumber, job.module,
                         job.calibrated ? "yes" : "no", job.voltage.asFound, job.voltage.asLeft, job.current.asFound,
                         job.current.asLeft});
    return text;
}

bool writeCsvFile(const std::string &path, const std::vector<JobEntry> &jobs, std::string *problem)
{
    const fs::path target(path);
    fs::path folder = target.parent_path();
    // A bare file name has no parent path. The temporary file must lie in the target's own folder,
    // because rename does not work across file systems.
    if (folder.empty())
        folder = ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // Replaces the six X in the string itself, so temporary holds the real name from here on.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return false;
    }
    const std::string text = csvText(jobs);
    // Readable as the results files are; mkstemp makes it the owner's alone.
    bool written = ::fchmod(fd, 0644) == 0 && tv::appendWhole(fd, text) && ::fsync(fd) == 0;
    // Kept at once, since close may overwrite errno. The chain above stops at its first failure,
    // so this is that step's reason.
    int error = errno;
    // A failed close counts as a failed write, but it does not replace an earlier reason.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    // Comes after the sync and the close, so that the target's name does not pass to contents that
    // are not yet written out.
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        *problem = std::strerror(error);
    }
    return written;
}

} // namespace history
