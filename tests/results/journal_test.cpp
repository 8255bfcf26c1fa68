// The results journal on its own: how series open and end, and what the
// results files hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "panel/results/journal.h"
#include "panel/results/results_file.h"
#include "tests/support/small_disk.h"

namespace {

using namespace results;

Row measured(int channel, double set, double reading, double limit)
{
    Row row;
    row.channel = channel;
    row.setValue = set;
    row.measured = reading;
    row.error = reading - set;
    row.limit = limit;
    row.verdict = std::abs(row.error) > limit ? Verdict::Fail : Verdict::Pass;
    return row;
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the member at the time of the call, so a test moves the journal's time
        // simply by assigning clock.
        journal.setClock([this] { return clock; });
    }
    Journal journal;
    double clock = 0.0;
};

TEST_F(JournalTest, ManualRowsOpenASeriesPerQuantityAndAnAutomaticRunEndsIt)
{
    // No series has been begun here: the first manual row opens one by itself, and the second row
    // of the same quantity joins it.
    journal.addRow(Quantity::Voltage, measured(1, 1.0, 1.003, 0.002));
    journal.addRow(Quantity::Voltage, measured(2, 1.0, 0.999, 0.002));
    // A row of another quantity cannot join the voltage series, so it opens a second manual one.
    journal.addRow(Quantity::Current, measured(3, 10.0, 10.0123, 0.02));
    clock = 5.0;
    // Beginning the run also closes the manual current series that is still open, at the same
    // clock reading. That is why 5.0 is both the end of series 1 and the start of series 2.
    journal.beginSeries(Quantity::Voltage, Origin::Automatic);
    clock = 9.0;
    journal.endSeries(SeriesEnd::Complete);

    const Job &job = journal.job();
    ASSERT_EQ(job.series.size(), 3u);
    EXPECT_EQ(job.series[0].origin, Origin::Manual);
    EXPECT_EQ(job.series[0].rows.size(), 2u);
    EXPECT_TRUE(job.series[0].anyFailed());
    EXPECT_EQ(job.series[1].quantity, Quantity::Current);
    EXPECT_EQ(job.series[1].end, SeriesEnd::Complete); // ended by the run's start
    EXPECT_EQ(job.series[1].endedAt, 5.0);
    EXPECT_EQ(job.series[2].origin, Origin::Automatic);
    EXPECT_EQ(job.series[2].startedAt, 5.0);
    EXPECT_EQ(job.series[2].endedAt, 9.0);
    EXPECT_EQ(journal.openSeries(), nullptr);
}

TEST_F(JournalTest, AStoppedSeriesKeepsWhereAndANotMeasuredRowFailsTheVerdict)
{
    journal.beginSeries(Quantity::Current, Origin::Automatic);
    journal.addRow(Quantity::Current, measured(1, 5.0, 5.001, 0.02));
    // The measured value stays unset. Such a row counts in notMeasured() and not in anyFailed(),
    // yet it is enough to keep passed() false.
    Row missing;
    missing.channel = 2;
    missing.setValue = 5.0;
    missing.verdict = Verdict::NotMeasured;
    missing.whyNotMeasured = "нет отсчёта";
    journal.addRow(Quantity::Current, missing);
    journal.endSeries(SeriesEnd::Stopped, "точка 5.0000 мА, канал 3");

    const Series &series = journal.job().series.at(0);
    EXPECT_EQ(series.end, SeriesEnd::Stopped);
    EXPECT_EQ(series.where, "точка 5.0000 мА, канал 3");
    EXPECT_FALSE(series.anyFailed());
    EXPECT_EQ(series.notMeasured(), 1);
    EXPECT_FALSE(series.passed());
    // Ending twice changes nothing.
    journal.endSeries(SeriesEnd::Complete);
    // The second call asked for Complete, but with no series open the recorded Stopped has to
    // stay.
    EXPECT_EQ(journal.job().series.at(0).end, SeriesEnd::Stopped);
}

TEST_F(JournalTest, EventsKeepTheirOrderAcrossSeriesCalibrationAndFlash)
{
    journal.beginSeries(Quantity::Voltage, Origin::Automatic);
    journal.endSeries(SeriesEnd::Complete);
    CalibrationEvent point;
    point.channel = 4;
    point.stored = true;
    journal.addCalibration(point);
    journal.addFlash(true, 0);
    journal.beginSeries(Quantity::Voltage, Origin::Automatic);

    // Series, calibrations and flashes sit in separate lists, so their indices say nothing about
    // order between lists. The sequence numbers are comparable across all three, and that is what
    // lets the job's events be put back in order.
    const Job &job = journal.job();
    EXPECT_LT(job.series[0].sequence, job.calibrations[0].sequence);
    EXPECT_LT(job.calibrations[0].sequence, job.flashes[0].sequence);
    EXPECT_LT(job.flashes[0].sequence, job.series[1].sequence);
}

// Only a series that ran its whole list, every step measured and within its
// limit, passes; one cut short never does, whatever its rows say.
TEST_F(JournalTest, OnlyAFinishedSeriesWithEveryStepPassedPasses)
{
    // A planned count of 0 stands for a manual series without a list. The table also fixes which
    // verdict wins: a failed row outranks an unfinished list (3 of 192 with a failure is Fail),
    // and a series without rows is Empty even when it was stopped.
    struct Case {
        const char *name;
        int planned;
        int rows;
        bool failing, missing;
        SeriesEnd end;
        SeriesVerdict verdict;
    } cases[] = {
        {"whole list, all within", 4, 4, false, false, SeriesEnd::Complete, SeriesVerdict::Pass},
        {"stopped after 3 of 192", 192, 3, false, false, SeriesEnd::Stopped, SeriesVerdict::Incomplete},
        {"program ended during it", 192, 3, false, false, SeriesEnd::Failed, SeriesVerdict::Incomplete},
        {"closed with steps left", 4, 3, false, false, SeriesEnd::Complete, SeriesVerdict::Incomplete},
        {"a reading not taken", 4, 4, false, true, SeriesEnd::Complete, SeriesVerdict::Incomplete},
        {"stopped with a failure", 192, 3, true, false, SeriesEnd::Stopped, SeriesVerdict::Fail},
        {"nothing entered", 4, 0, false, false, SeriesEnd::Stopped, SeriesVerdict::Empty},
        {"manual, no list", 0, 2, false, false, SeriesEnd::Complete, SeriesVerdict::Pass},
    };
    for (const Case &c : cases) {
        // Clearing makes each case's series the first in the job, which the at(0) below relies on.
        journal.clear();
        journal.beginSeries(Quantity::Voltage, c.planned ? Origin::Automatic : Origin::Manual, c.planned);
        // Channels wrap round after 16. In a failing case only the first row is off, by 0.1
        // against a limit of 0.002.
        for (int i = 0; i < c.rows; ++i)
            journal.addRow(Quantity::Voltage, measured(i % 16 + 1, 1.0, i == 0 && c.failing ? 1.1 : 1.0, 0.002));
        // The unmeasured row comes on top of the measured ones, so that case holds 5 rows for 4
        // planned steps. Its Incomplete verdict therefore comes from the missing reading and not
        // from a short count.
        if (c.missing) {
            Row missing;
            missing.verdict = Verdict::NotMeasured;
            journal.addRow(Quantity::Voltage, missing);
        }
        journal.endSeries(c.end, "где-то");
        EXPECT_EQ(journal.job().series.at(0).verdict(), c.verdict) << c.name;
    }
}

// Each series keeps the instruments it was measured with; the job keeps the
// first; a coefficient change while a series is open is marked on it.
TEST_F(JournalTest, SeriesKeepTheirInstrumentsAndMarkACoefficientChangeInside)
{
    // The instruments are named before the first row, so the series which that row opens can take
    // them over.
    journal.moduleInUse({"TARVO", "SN-1", "1.0", "VXI0::8::INSTR"});
    journal.meterInUse({"HP E1412", "VXI0::9::INSTR", ""});
    journal.addRow(Quantity::Voltage, measured(1, 1.0, 1.0, 0.002));
    CalibrationEvent point;
    // Only a stored point changes a coefficient, and only such a change is marked on the open
    // series.
    point.stored = true;
    journal.addCalibration(point);
    journal.addCalibration(point); // the same place: one mark
    journal.addRow(Quantity::Voltage, measured(2, 1.0, 1.0, 0.002));
    journal.addFlash(false, -1); // nothing written: no change
    // With the serial number empty, name() falls back to the resource address, as the check on
    // series 1 shows.
    journal.moduleInUse({"TARVO", "", "", "VXI0::16::INSTR"});
    journal.meterInUse({"DMM", "GPIB0::5::INSTR", ""});
    // This ends the manual series, which keeps SN-1, and opens one that takes the new instruments.
    // The job itself still names the first pair.
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 16);

    const Job &job = journal.job();
    EXPECT_EQ(job.module.name(), "SN-1");
    EXPECT_EQ(job.meter.name(), "HP E1412 VXI0::9::INSTR");
    ASSERT_EQ(job.series.size(), 2u);
    EXPECT_EQ(job.series[0].module.name(), "SN-1");
    // The mark is the number of rows present when the coefficients changed. One row had been
    // added, so it is 1; had the flash with nothing written counted, a 2 would follow.
    EXPECT_EQ(job.series[0].adjustedAfterRows, std::vector<std::size_t>{1});
    EXPECT_EQ(job.series[1].module.name(), "VXI0::16::INSTR");
    EXPECT_EQ(job.series[1].meter.name(), "DMM GPIB0::5::INSTR");
    EXPECT_TRUE(job.series[1].adjustedAfterRows.empty());
}

// Binary mode keeps the CR LF line ends as they are on disk. A file that cannot be opened gives an
// empty string, not an error.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ResultsFilesTest, RowsAreWrittenAsTheyComeWithQuotingAndExactNumbers)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "tarvo-results-file-test";
    // The folder name is fixed, so files left by an interrupted run have to go first. Otherwise
    // the first results file would find its name taken and get a numbered one.
    fs::remove_all(folder);
    fs::create_directories(folder);

    Journal journal;
    // The results files go into the folder of the protocol file, so this has to be set before the
    // first row creates one.
    journal.header().protocolFile = (folder / "tarvo.log").string();
    journal.header().startedOn = "2026-12-15T07:00:00";
    ResultsFiles files("20261215-070000");
    journal.addListener(&files);
    EXPECT_TRUE(files.resultsPath().empty()) << "no file before the first row";

    // The error comes out as 0.30000000000000004 in double arithmetic. Any rounding to fewer
    // digits would write 0.3, so this value shows that numbers are written exactly.
    journal.addRow(Quantity::Voltage, measured(1, 1.0, 1.0 + 0.1 + 0.2, 0.002));
    // This copy is taken while the listener is still attached, so it proves that the row did not
    // wait for the file to be closed.
    const std::string afterOne = readFile(files.resultsPath());
    Row missing;
    missing.channel = 7;
    missing.setValue = -2.5;
    missing.verdict = Verdict::NotMeasured;
    missing.whyNotMeasured = "meter said \"no\", twice";
    journal.addRow(Quantity::Voltage, missing);
    // The journal was handed a plain pointer, and files is destroyed before journal because it is
    // declared later. Detaching first leaves no pointer to a dead object; it also means that no
    // series end row is written here.
    journal.removeListener(&files);

    EXPECT_EQ(fs::path(files.resultsPath()).parent_path(), folder);
    EXPECT_EQ(fs::path(files.resultsPath()).filename(), "tarvo-results-20261215-070000.csv");
    const std::string text = readFile(files.resultsPath());
    EXPECT_EQ(text.substr(0, afterOne.size()), afterOne) << "the first row was on disk at once";
    EXPECT_NE(text.find("\"0.30000000000000004\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"meter said \"\"no\"\", twice\""), std::string::npos) << text;
    // Three line ends: the header and two rows.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

    // A second job in the same second does not overwrite the first one's file.
    ResultsFiles again("20261215-070000");
    journal.addListener(&again);
    journal.addRow(Quantity::Voltage, measured(1, 1.0, 1.0, 0.002));
    journal.removeListener(&again);
    EXPECT_EQ(fs::path(again.resultsPath()).filename(), "tarvo-results-20261215-070000-2.csv");
    EXPECT_EQ(readFile(files.resultsPath()), text);
    fs::remove_all(folder);
}

// A stopped calibration puts its points back: they stay in the job as taken
// and stored then, are no longer in effect, and the calibration file gains a
// row for each so that the rows before still read true.
TEST(ResultsFilesTest, PointsPutBackAreWithdrawnNotErased)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "tarvo-results-withdrawn-test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    Journal journal;
    double clock = 1.0;
    journal.setClock([&] { return clock; });
    journal.header().protocolFile = (folder / "tarvo.log").string();
    ResultsFiles files("20261215-070000");
    journal.addListener(&files);
    CalibrationEvent point;
    point.stored = true;
    point.channel = 1;
    journal.addCalibration(point); // an earlier, finished calibration
    // The mark is the count of points so far, here 1. Withdrawing works from that index on, so the
    // earlier calibration at index 0 stays in effect.
    const std::size_t mark = journal.job().calibrations.size();
    point.channel = 2;
    journal.addCalibration(point);
    // This point was never stored, so there is no former value to put back and it gets no row for
    // a withdrawal.
    point.stored = false;
    point.channel = 3;
    journal.addCalibration(point);
    // The time moves on so that the withdrawal row carries 7.5 and can be told from the rows of
    // the points, taken at 1.0.
    clock = 7.5;
    journal.withdrawCalibrations(mark);
    journal.withdrawCalibrations(mark); // nothing left to put back: no more rows
    journal.removeListener(&files);

    const auto &points = journal.job().calibrations;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(points[0].inEffect());
    EXPECT_TRUE(points[1].stored);
    EXPECT_TRUE(points[1].withdrawn);
    EXPECT_FALSE(points[1].inEffect());
    EXPECT_FALSE(points[2].withdrawn) << "a point never stored is not put back";
    const std::string text = readFile(files.calibrationPath());
    // Five line ends: the header, three points as taken, and one withdrawal for channel 2. A
    // second withdrawal that was not ignored would make it six.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
    EXPECT_NE(text.find("\"7.5\",\"withdrawn\",\"2\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"калибровка остановлена: прежнее значение точки возвращено\""), std::string::npos);
    fs::remove_all(folder);
}

TEST(ResultsFilesTest, AFolderThatCannotBeWrittenIsReportedNotFatal)
{
    Journal journal;
    // The folder does not exist, so the results file cannot be created when the first row comes.
    journal.header().protocolFile = "/nonexistent-folder/tarvo.log";
    ResultsFiles files("20261215-070000");
    journal.addListener(&files);
    journal.addRow(Quantity::Current, measured(1, 1.0, 1.0, 0.02));
    journal.addRow(Quantity::Current, measured(2, 1.0, 1.0, 0.02));
    journal.removeListener(&files);
    EXPECT_NE(files.problem().find("/nonexistent-folder/"), std::string::npos);
    EXPECT_EQ(journal.job().series.at(0).rows.size(), 2u) << "the journal keeps every row";
    EXPECT_EQ(files.resultsPath(), "") << "no file is named that is not there";
    EXPECT_FALSE(files.results().exists);
    // Both rows are counted as lost, not just the one that met the failure first.
    EXPECT_EQ(files.results().rowsLost, 2);
}

// A series closes with a row of its own: how it ended and its verdict as a
// whole; the instruments are on every row.
TEST(ResultsFilesTest, ASeriesEndRowTellsAStoppedSeriesFromAPassedOne)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "tarvo-results-end-test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    Journal journal;
    journal.header().protocolFile = (folder / "tarvo.log").string();
    ResultsFiles files("20261215-070000");
    journal.addListener(&files);
    journal.moduleInUse({"TARVO", "SN-1", "", "VXI0::8::INSTR"});
    journal.meterInUse({"HP E1412", "VXI0::9::INSTR", ""});
    // The planned count of 192 is what the end row later sets against the 3 rows added, as "3 of
    // 192 steps".
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 192);
    for (int channel = 1; channel <= 3; ++channel)
        journal.addRow(Quantity::Voltage, measured(channel, 1.0, 1.0, 0.002));
    journal.endSeries(SeriesEnd::Stopped, "точка 1.0000 В, канал 4");
    journal.beginSeries(Quantity::Current, Origin::Automatic, 1);
    journal.addRow(Quantity::Current, measured(1, 5.0, 5.0, 0.02));
    journal.endSeries(SeriesEnd::Complete);
    journal.removeListener(&files);

    const std::string text = readFile(files.resultsPath());
    EXPECT_NE(text.find("\"note\",\"module\",\"multimeter\",\"expanded_uncertainty\",\"uncertainty_ratio\","
                        "\"decision\"\r\n"),
              std::string::npos)
        << text;
    // The two empty fields before the decision are the expanded uncertainty and its ratio. These
    // rows have no U, and the decision is still written.
    EXPECT_NE(text.find("\"pass\",\"\",\"SN-1\",\"HP E1412 VXI0::9::INSTR\",\"\",\"\",\"conforms\"\r\n"),
              std::string::npos)
        << text;
    // The end row keeps the columns of an ordinary row: the channel is 0, the value fields are
    // empty, and the verdict and note columns tell how the series ended.
    EXPECT_NE(text.find("\"1\",\"voltage\",\"automatic\",\"0\",\"\",\"\",\"\",\"\",\"\",\"V\",\"series "
                        "incomplete\",\"stopped: точка 1.0000 В, канал 4; 3 of 192 steps\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"series pass\",\"complete; 1 of 1 steps\""), std::string::npos) << text;
    // Header, three rows, the end of the first series, one row, the end of the second: 7 lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3 + 1 + 1 + 1);
    fs::remove_all(folder);
}

// On a disk that fills up, a row is there whole or not at all; the first
// failure of each file is told once, with the system's reason, and every
// row not written is counted.
TEST(ResultsFilesTest, AFullDiskLeavesWholeRowsAndCountsTheRest)
{
    // An empty string means the small disk can be made; otherwise the text is the reason and the
    // test is skipped.
    const std::string unavailable = testsupport::accidentsUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << "no small disk can be made here: " << unavailable;
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "tarvo-results-full-disk";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The body reports through its return code, because that number is what the check after it
    // sees. Each step has a code of its own so that a failure can be placed.
    const int status = testsupport::inChild([&] {
        if (!testsupport::mountSmallDisk(folder.string(), 8192).empty())
            return 10;
        int told = 0;
        std::string toldText;
        Journal journal;
        journal.header().protocolFile = (folder / "tarvo.log").string();
        // The callback counts its calls. However many rows are lost afterwards, it must have been
        // called exactly once.
        ResultsFiles files("20261215-070000", [&](const std::string &path, const std::string &reason) {
            ++told;
            toldText = path + ": " + reason;
        });
        journal.addListener(&files);
        journal.beginSeries(Quantity::Voltage, Origin::Automatic, 400);
        // Even an empty row takes 36 quotes, 17 commas and CR LF, 55 bytes. 400 of them need at
        // least 22000 bytes, so a disk of 8192 is certain to fill up. The errors stay at 0.0006 or
        // less, within the limit.
        for (int i = 0; i < 400; ++i)
            journal.addRow(Quantity::Voltage, measured(i % 16 + 1, 0.01 * i, 0.01 * i + 1e-4 * (i % 7), 0.002));
        journal.removeListener(&files);
        const std::string text = readFile(files.resultsPath());
        if (told != 1 || toldText != files.resultsPath() + ": No space left on device")
            return 11;
        if (files.results().rowsLost == 0 || files.results().problem != "No space left on device")
            return 12;
        // Every line whole: 18 quoted fields and a CR LF.
        std::size_t lines = 0;
        for (std::size_t at = 0; at < text.size(); ++lines) {
            const std::size_t end = text.find("\r\n", at);
            // A tail without CR LF is a row cut short. Counting quotes works because no field here
            // contains one: 18 fields give 36.
            if (end == std::string::npos || std::count(text.begin() + at, text.begin() + end, '"') != 36)
                return 13;
            at = end + 2;
        }
        // One line is the header, so it is taken off. The rows on disk and the rows counted as
        // lost must add up to the 400 added.
        return lines - 1 + files.results().rowsLost == 400 ? 0 : 14;
    });
    EXPECT_EQ(status, 0) << "10 mount, 11 told, 12 count, 13 a row cut, 14 rows unaccounted";
    fs::remove_all(folder);
}

TEST(ResultsFilesTest, RowsNotWrittenAreCountedInWords)
{
    // The wording follows the last digit, except that 11 to 14 in the last two digits take the
    // plural form: 121 reads like 1 and 43 like 3, but 12 and 111 do not read like 2 and 1.
    EXPECT_EQ(rowsNotWrittenText(1), "1 строка не записана");
    EXPECT_EQ(rowsNotWrittenText(3), "3 строки не записаны");
    EXPECT_EQ(rowsNotWrittenText(12), "12 строк не записано");
    EXPECT_EQ(rowsNotWrittenText(43), "43 строки не записаны");
    EXPECT_EQ(rowsNotWrittenText(111), "111 строк не записано");
    EXPECT_EQ(rowsNotWrittenText(121), "121 строка не записана");
}

} // namespace
