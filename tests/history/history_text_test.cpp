// The history as the terminal shows it and as its CSV file holds it, and a
// file that cannot be written whole is not written at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "panel/history/history_text.h"
#include "temp_dir.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using history::JobEntry;

// The values are chosen to be awkward: quotes and a comma in a bench name, Cyrillic letters,
// fields left empty, and a module known only by its instrument address. Both the table and the CSV
// are compared against them in full.
std::vector<JobEntry> twoJobs()
{
    JobEntry first;
    first.jobId = "6f1c";
    first.startedOn = "2026-01-10T09:00:00";
    first.bench = "bench \"north\", 2";
    first.operatorName = "Иванов И. И.";
    first.reportNumber = "TARVO-2026-0001";
    first.module = "TV-0042";
    first.calibrated = true;
    first.voltage = {"series fail", "series pass", 1, 3};
    // No as-found result for current: the table must show a dash here, the CSV an empty quoted
    // field.
    first.current = {"", "series pass", 0, 4};
    JobEntry second;
    second.jobId = "9a7e";
    second.startedOn = "2027-01-12T10:30:00";
    second.bench = "lab";
    second.module = "VXI0::8::INSTR";
    second.voltage = {"series incomplete", "series incomplete", 1, 1};
    return {first, second};
}

// The table drops the word "series" from a result, puts a space for the T in the time and a dash
// for an empty field. Padding counts screen columns; counted in bytes, the Cyrillic name would
// push its row out of line.
TEST(HistoryText, TableColumnsLineUpOnTheScreenWhateverTheBytes)
{
    // "Иванов И. И." is 12 characters in 21 bytes; "—" one in three.
    EXPECT_EQ(history::tableText(twoJobs()),
              "Date                 Bench             Operator      Report           Module          Calibrated  "
              "Voltage as found  Voltage as left  Current as found  Current as left\n"
              "2026-01-10 09:00:00  bench \"north\", 2  Иванов И. И.  TARVO-2026-0001  TV-0042         yes         "
              "fail              pass             —                 pass\n"
              "2027-01-12 10:30:00  lab               —             —                VXI0::8::INSTR  no          "
              "incomplete        incomplete       —                 —\n");
    EXPECT_EQ(history::screenWidth("Иванов"), 6u);
    EXPECT_EQ(history::screenWidth("e\xCC\x81"), 1u);                // e and a combining acute
    EXPECT_EQ(history::screenWidth("\xE6\x9D\xB1\xE4\xBA\xAC"), 4u); // two wide characters
    // The literal is split because a hex escape takes every hex digit that follows, and "a" is
    // one: written together it would be a single escape too large for a char.
    EXPECT_EQ(history::screenWidth("\xFF"
                                   "a"),
              2u); // a stray byte counts as one
}

// A name stored by another program may hold an escape sequence: on the
// terminal it is shown, never obeyed.
TEST(HistoryText, TheTableShowsNoControlCharacters)
{
    std::vector<JobEntry> jobs = twoJobs();
    // The first sequence clears a terminal's screen, the second, ended by the bell character, sets
    // its window title, and the carriage return would move the cursor back over the row.
    jobs[1].bench = "\x1b[2J\x1b]0;owned\x07lab\r";
    jobs[1].operatorName = "bad \xFF byte";
    const std::string table = history::tableText(jobs);
    // The cast matters where char is signed: the bytes of Cyrillic letters and dashes would be
    // negative there and fail the comparison.
    for (char c : table)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
    // Each control character becomes one U+FFFD, four in all, and the harmless rest of the
    // sequences stays readable.
    EXPECT_NE(table.find("\xEF\xBF\xBD[2J\xEF\xBF\xBD]0;owned\xEF\xBF\xBDlab\xEF\xBF\xBD"), std::string::npos) << table;
    EXPECT_NE(table.find("bad \xEF\xBF\xBD byte"), std::string::npos) << table;
}

// Unlike the table, the CSV keeps the stored values as they are, with the T in the time and the
// full "series pass". A quote inside a field is doubled.
TEST(HistoryText, CsvQuotesEveryFieldAndEndsLinesWithCrLf)
{
    EXPECT_EQ(history::csvText(twoJobs()),
              "\"job_id\",\"started_on\",\"bench\",\"operator\",\"report_number\",\"module\",\"calibrated\","
              "\"voltage_as_found\",\"voltage_as_left\",\"current_as_found\",\"current_as_left\"\r\n"
              "\"6f1c\",\"2026-01-10T09:00:00\",\"bench \"\"north\"\", 2\",\"Иванов И. И.\",\"TARVO-2026-0001\","
              "\"TV-0042\",\"yes\",\"series fail\",\"series pass\",\"\",\"series pass\"\r\n"
              "\"9a7e\",\"2027-01-12T10:30:00\",\"lab\",\"\",\"\",\"VXI0::8::INSTR\",\"no\",\"series incomplete\","
              "\"series incomplete\",\"\",\"\"\r\n");
}

TEST(HistoryText, TheFileIsWrittenWholeOrLeftAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("history.csv");
    std::string problem;
    ASSERT_TRUE(history::writeCsvFile(path, twoJobs(), &problem)) << problem;
    EXPECT_EQ(readBytes(path), history::csvText(twoJobs()));
    // A temporary file made by mkstemp is readable by its owner alone. If such a mode survived
    // into the finished file, other users could not open the export.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::others_read);

    // Over an existing file; and nothing else is left in the folder.
    ASSERT_TRUE(history::writeCsvFile(path, {}, &problem)) << problem;
    EXPECT_EQ(readBytes(path), history::csvText({}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_FALSE(history::writeCsvFile(dir.file("no-such-folder/history.csv"), twoJobs(), &problem));
    EXPECT_EQ(problem, "No such file or directory");
    // A folder in the way of the name.
    fs::create_directory(dir.file("taken"));
    // The system's rename refuses to put a file over a folder.
    EXPECT_FALSE(history::writeCsvFile(dir.file("taken"), twoJobs(), &problem));
    EXPECT_EQ(problem, "Is a directory");
    // Only history.csv and the folder "taken" remain: neither failure left a partial file or
    // created the missing folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(HistoryText, AFullDiskLeavesTheOldFileAndNoPart)
{
    // When the helper gives a reason why such accidents cannot be staged here, the test is skipped
    // with it instead of failing.
    if (const std::string why = testsupport::accidentsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    const std::string disk = dir.file("disk");
    fs::create_directory(disk);
    // Enough jobs that their CSV outgrows a disk of 64 KiB.
    std::vector<JobEntry> many;
    many.reserve(600);
    // The two entries take turns. Their CSV rows are 153 and 110 bytes long, so 300 pairs make
    // 78,900 bytes, more than the 65,536 of the disk.
    for (int i = 0; i < 600; ++i)
        many.push_back(twoJobs()[i % 2]);
    // The mount and the writes happen in a child process, so the outcome comes back as a number: 0
    // for success, 3 to 7 for the step that failed.
    const int status = testsupport::inChild([&] {
        if (!testsupport::mountSmallDisk(disk, std::size_t{64} * 1024).empty())
            return 3;
        const std::string path = disk + "/history.csv";
        std::string problem;
        if (!history::writeCsvFile(path, twoJobs(), &problem))
            return 4;
        const std::string before = readBytes(path);
        // The write must fail, and for the right reason: any other message also ends in 5.
        if (history::writeCsvFile(path, many, &problem) || problem != "No space left on device")
            return 5;
        if (readBytes(path) != before)
            return 6;
        // One entry means that only the old history.csv is there and the part written before the
        // disk filled up has been removed.
        return std::distance(fs::directory_iterator(disk), fs::directory_iterator()) == 1 ? 0 : 7;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
