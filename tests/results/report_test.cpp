// The report's text and its refusals, from a journal filled by hand: what
// it says about a series cut short, instruments changed between series, the
// calibration and flash writes in their place, its labels read as text, and
// its pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "panel/lab/report_number.h"
#include "panel/report/report.h"
#include "panel/report/report_html.h"
#include "panel/results/journal.h"
#include "temp_dir.h"

namespace {

using namespace results;
namespace fs = std::filesystem;

Row passing(int channel, double set)
{
    Row row;
    row.channel = channel;
    row.setValue = set;
    row.measured = set + 0.0001;
    row.error = 0.0001;
    row.limit = 0.002;
    return row;
}

int countOf(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The text of each page, its footer included: pdftotext ends every page
// with a form feed.
std::vector<std::string> pagesOf(const fs::path &pdf)
{
    const fs::path text = pdf.string() + ".txt";
    const std::string command = "pdftotext '" + pdf.string() + "' '" + text.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(text);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> pages;
    for (std::size_t from = 0, end; (end = all.find('\f', from)) != std::string::npos; from = end + 1)
        pages.push_back(all.substr(from, end - from));
    return pages;
}

// Whether a page shows anything besides its footer.
bool showsMoreThanItsFooter(const std::string &page)
{
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);)
        if (line.find_first_not_of(" \t") != std::string::npos && line.rfind("Отчёт о поверке № ", 0) != 0 &&
            line.rfind("стр. ", 0) != 0)
            return true;
    return false;
}

class ReportTest : public ::testing::Test {
protected:
    // Every report takes a number from the state folder's counter: never the user's own.
    void SetUp() override
    {
        lab::overrideStateFolder(state.file("state"));
        journal.setClock([this] { return clock; });
        journal.moduleInUse({"TARVO", "SN-1", "1.0", "VXI0::8::INSTR"});
        journal.meterInUse({"HP E1412", "VXI0::9::INSTR", ""});
    }
    void TearDown() override { lab::overrideStateFolder(""); }
    std::string html() const { return report::layOut(journal.job(), "TARVO-2026-0001", "2026-12-15 08:00:00").html; }
    TempDir state;
    Journal journal;
    double clock = 0.0;
};

TEST_F(ReportTest, ASeriesStoppedAfterThreeStepsIsNeverReportedAsPassed)
{
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 192);
    for (int channel = 1; channel <= 3; ++channel)
        journal.addRow(Quantity::Voltage, passing(channel, 10.0));
    journal.endSeries(SeriesEnd::Stopped, "точка 10.0000 В, канал 4");

    const report::Layout layout = report::layOut(journal.job(), "TARVO-2026-0001", "2026-12-15 08:00:00");
    EXPECT_EQ(layout.html.find("НОРМА"), std::string::npos) << layout.html;
    EXPECT_EQ(layout.html.find("#006000"), std::string::npos) << "nothing in the colour of a pass";
    EXPECT_EQ(countOf(layout.html, "серия не завершена: выполнено шагов 3 из 192"), 3) << layout.html;
    EXPECT_NE(layout.html.find("остановлена: точка 10.0000 В, канал 4"), std::string::npos);
}

TEST_F(ReportTest, LabelsAndCellsAreTextNotMarkup)
{
    journal.header().pointsFile = "/lab/<points> & co.ini";
    const std::string text = html();
    EXPECT_NE(text.find("Допуск напряжения, |U| &lt; 2.01 В"), std::string::npos);
    EXPECT_NE(text.find("Допуск напряжения, |U| ≥ 2.01 В"), std::string::npos);
    EXPECT_NE(text.find("/lab/&lt;points&gt; &amp; co.ini"), std::string::npos);
    EXPECT_EQ(text.find("<points>"), std::string::npos);
}

TEST_F(ReportTest, EachSeriesNamesItsInstrumentsWhereTheyDifferFromTheJobs)
{
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 1);
    journal.addRow(Quantity::Voltage, passing(1, 10.0));
    journal.endSeries(SeriesEnd::Complete);
    journal.moduleInUse({"TARVO", "", "", "VXI0::16::INSTR"});
    journal.meterInUse({"DMM", "GPIB0::5::INSTR", ""});
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 1);
    journal.addRow(Quantity::Voltage, passing(1, 10.0));
    journal.endSeries(SeriesEnd::Complete);

    const std::string text = html();
    EXPECT_NE(text.find("<td>SN-1</td>"), std::string::npos) << "the job's module: the first";
    EXPECT_NE(text.find("<td>HP E1412 VXI0::9::INSTR</td>"), std::string::npos);
    EXPECT_EQ(countOf(text, "модуль VXI0::16::INSTR; мультиметр DMM GPIB0::5::INSTR"), 2) << "list and page";
    EXPECT_EQ(countOf(text, "модуль SN-1"), 0) << "the first series is the job's";
}

TEST_F(ReportTest, CalibrationAndFlashWritesAppearInTimeOrderAndAChangeInsideASeriesIsMarked)
{
    journal.addRow(Quantity::Voltage, passing(1, 1.0)); // a manual series stays open
    clock = 60.0;
    CalibrationEvent point;
    point.origin = CalibrationOrigin::Entered;
    point.channel = 2;
    point.stored = true;
    journal.addCalibration(point);
    clock = 70.0;
    journal.addFlash(true, 0);
    clock = 80.0;
    journal.addRow(Quantity::Voltage, passing(1, 1.0));
    journal.beginSeries(Quantity::Current, Origin::Automatic, 1);
    point.origin = CalibrationOrigin::Automatic;
    journal.addCalibration(point);
    journal.addCalibration(point);

    const std::string text = html();
    const std::size_t series1 = text.find("<td>Серия 1: напряжение, ручная — ");
    const std::size_t entered = text.find("Калибровка по введённым значениям: каналов 1, точек записано 1 из 1");
    const std::size_t flash = text.find("<td>Запись в Flash: выполнена (0:01:10)</td>");
    const std::size_t series2 = text.find("<td>Серия 2: ток, автоматическая — ");
    const std::size_t automatic = text.find("Калибровка по мультиметру: каналов 1, точек записано 2 из 2");
    ASSERT_NE(series1, std::string::npos) << text;
    ASSERT_NE(entered, std::string::npos) << text;
    ASSERT_NE(flash, std::string::npos) << text;
    ASSERT_NE(series2, std::string::npos) << text;
    ASSERT_NE(automatic, std::string::npos) << text;
    EXPECT_LT(series1, entered);
    EXPECT_LT(entered, flash);
    EXPECT_LT(flash, series2);
    EXPECT_LT(series2, automatic);
    EXPECT_EQ(countOf(text, "коэффициенты изменены во время серии (после строк: 1)"), 2) << "list and page";
    EXPECT_EQ(countOf(text, "коэффициенты изменены во время серии (после строк: 0)"), 2) << text;
}

TEST_F(ReportTest, ARunWithoutResultsGetsNoReportFile)
{
    const fs::path path = state.file("none.pdf");
    std::string problem;
    EXPECT_FALSE(report::writePdf(journal.job(), path.string(), &problem));
    EXPECT_EQ(problem, "в этой работе программы нет ни одного результата");
    EXPECT_FALSE(fs::exists(path));
}

// Set values a few units in the last place apart once made the chart's tick
// loop run for ever; the report is written.
TEST_F(ReportTest, PointsAFewUnitsInTheLastPlaceApartGiveAReport)
{
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 2);
    journal.addRow(Quantity::Voltage, passing(1, 0.3));
    journal.addRow(Quantity::Voltage, passing(1, 0.30000000000000004));
    journal.endSeries(SeriesEnd::Complete);
    const fs::path path = state.file("ulp.pdf");
    std::string problem;
    EXPECT_TRUE(report::writePdf(journal.job(), path.string(), &problem)) << problem;
    EXPECT_GT(fs::file_size(path), 1000u);
}

// A series' table that filled its page to the foot once sent the next
// series' heading a page too far, leaving a page with nothing but its
// footer. Each series here ends a row further down its last page than the
// one before; with this report's font, 77 rows fill a series' first two
// pages exactly (26 below its chart, 51 on the next). Every series still
// opens a page of its own, and nothing goes missing.
TEST_F(ReportTest, NoPageIsLeftBlankWhereASeriesTableFillsItsPage)
{
    std::vector<std::string> headings;
    for (int rows = 70; rows <= 84; ++rows) {
        headings.push_back("Серия " + std::to_string(headings.size() + 1) + ": напряжение, автоматическая");
        journal.beginSeries(Quantity::Voltage, Origin::Automatic, rows);
        for (int row = 0; row < rows; ++row)
            journal.addRow(Quantity::Voltage, passing(row % 16 + 1, 10.0));
        journal.endSeries(SeriesEnd::Complete);
    }
    const fs::path path = state.file("report.pdf");
    std::string problem;
    ASSERT_TRUE(report::writePdf(journal.job(), path.string(), &problem)) << problem;

    const std::vector<std::string> pages = pagesOf(path);
    ASSERT_FALSE(pages.empty());
    std::vector<std::string> opening;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        EXPECT_TRUE(showsMoreThanItsFooter(pages[page])) << "page " << page + 1 << " of " << pages.size();
        const std::string count = "стр. " + std::to_string(page + 1) + " из " + std::to_string(pages.size());
        EXPECT_NE(pages[page].find(count), std::string::npos) << pages[page];
        if (pages[page].rfind("Серия ", 0) == 0)
            opening.push_back(pages[page].substr(0, pages[page].find('\n')));
    }
    EXPECT_EQ(opening, headings);
    std::string text;
    for (const std::string &page : pages)
        text += page;
    for (const std::string &heading : headings)
        EXPECT_EQ(countOf(text, heading), 3)
            << heading << ": in the course of work, as its page's heading and its chart's title";
    EXPECT_NE(pages.back().find("— Конец отчёта —"), std::string::npos) << pages.back();
}

} // namespace
