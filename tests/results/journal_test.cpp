// The results journal on its own: how series open and end, and what the
// results files hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "panel/results/journal.h"
#include "panel/results/results_file.h"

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
        journal.setClock([this] { return clock; });
    }
    Journal journal;
    double clock = 0.0;
};

TEST_F(JournalTest, ManualRowsOpenASeriesPerQuantityAndAnAutomaticRunEndsIt)
{
    journal.addRow(Quantity::Voltage, measured(1, 1.0, 1.003, 0.002));
    journal.addRow(Quantity::Voltage, measured(2, 1.0, 0.999, 0.002));
    journal.addRow(Quantity::Current, measured(3, 10.0, 10.0123, 0.02));
    clock = 5.0;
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

    const Job &job = journal.job();
    EXPECT_LT(job.series[0].sequence, job.calibrations[0].sequence);
    EXPECT_LT(job.calibrations[0].sequence, job.flashes[0].sequence);
    EXPECT_LT(job.flashes[0].sequence, job.series[1].sequence);
}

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
    fs::remove_all(folder);
    fs::create_directories(folder);

    Journal journal;
    journal.header().protocolFile = (folder / "tarvo.log").string();
    journal.header().startedOn = "2026-12-15T07:00:00";
    ResultsFiles files("20261215-070000");
    journal.addListener(&files);
    EXPECT_TRUE(files.resultsPath().empty()) << "no file before the first row";

    journal.addRow(Quantity::Voltage, measured(1, 1.0, 1.0 + 0.1 + 0.2, 0.002));
    const std::string afterOne = readFile(files.resultsPath());
    Row missing;
    missing.channel = 7;
    missing.setValue = -2.5;
    missing.verdict = Verdict::NotMeasured;
    missing.whyNotMeasured = "meter said \"no\", twice";
    journal.addRow(Quantity::Voltage, missing);
    journal.removeListener(&files);

    EXPECT_EQ(fs::path(files.resultsPath()).parent_path(), folder);
    EXPECT_EQ(fs::path(files.resultsPath()).filename(), "tarvo-results-20261215-070000.csv");
    const std::string text = readFile(files.resultsPath());
    EXPECT_EQ(text.substr(0, afterOne.size()), afterOne) << "the first row was on disk at once";
    EXPECT_NE(text.find("\"0.30000000000000004\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"meter said \"\"no\"\", twice\""), std::string::npos) << text;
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

TEST(ResultsFilesTest, AFolderThatCannotBeWrittenIsReportedNotFatal)
{
    Journal journal;
    journal.header().protocolFile = "/nonexistent-folder/tarvo.log";
    ResultsFiles files("20261215-070000");
    journal.addListener(&files);
    journal.addRow(Quantity::Current, measured(1, 1.0, 1.0, 0.02));
    journal.addRow(Quantity::Current, measured(2, 1.0, 1.0, 0.02));
    journal.removeListener(&files);
    EXPECT_NE(files.problem().find("/nonexistent-folder/"), std::string::npos);
    EXPECT_EQ(journal.job().series.at(0).rows.size(), 2u) << "the journal keeps every row";
}

} // namespace
