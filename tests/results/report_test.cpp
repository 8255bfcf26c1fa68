// The report's text and its refusals, from a journal filled by hand: what
// it says about a series cut short, instruments changed between series, the
// calibration and flash writes in their place, its labels read as text, and
// its pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include "panel/lab/report_number.h"
#include "panel/report/report.h"
#include "panel/report/report_certificate.h"
#include "panel/report/report_document.h"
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

    // Under guarded acceptance the steps never run are counted as not verified.
    journal.header().certificate.rule = uncertainty::Rule::Guarded;
    EXPECT_EQ(countOf(html(),
                      "НЕ РЕШЕНО — из 192: соответствует 3, не поверено 189; серия не завершена: выполнено "
                      "шагов 3 из 192"),
              3)
        << html();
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

// A row as the program assesses it: its verdict by the limit, its decision
// by the rule with its U.
Row assessed(uncertainty::Rule rule, int channel, double error, std::optional<double> u)
{
    Row row;
    row.channel = channel;
    row.setValue = 1.0;
    row.measured = 1.0 + error;
    row.error = error;
    row.limit = 0.002;
    row.verdict = std::abs(error) <= row.limit ? Verdict::Pass : Verdict::Fail;
    row.expanded = u;
    row.decided = uncertainty::decide(rule, error, row.limit, row.verdict == Verdict::Pass, u);
    return row;
}

Row notMeasured(int channel)
{
    Row row;
    row.channel = channel;
    row.setValue = 1.0;
    row.verdict = Verdict::NotMeasured;
    row.whyNotMeasured = "мультиметр не ответил";
    return row;
}

// Voltage found with a row of each kind, calibrated, left with one row in the
// guard band; current measured only after the calibration.
void fillStatementsJob(Journal &journal, uncertainty::Rule rule)
{
    constexpr double u = 0.0002; // guard band: conforms to 1.8 mV, fails beyond 2.2 mV
    journal.header().certificate.rule = rule;
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 6);
    for (const Row &row : {assessed(rule, 1, 0.0001, u), assessed(rule, 2, 0.0025, u), assessed(rule, 3, 0.0019, u),
                           notMeasured(4), assessed(rule, 5, -0.0003, u), assessed(rule, 6, 0.0, u)})
        journal.addRow(Quantity::Voltage, row);
    journal.endSeries(SeriesEnd::Complete);
    CalibrationEvent point;
    point.channel = 2;
    point.stored = true;
    journal.addCalibration(point);
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 4);
    for (const Row &row : {assessed(rule, 1, 0.0001, u), assessed(rule, 2, -0.0019, u), assessed(rule, 3, 0.0002, u),
                           assessed(rule, 4, 0.0, u)})
        journal.addRow(Quantity::Voltage, row);
    journal.endSeries(SeriesEnd::Complete);
    journal.beginSeries(Quantity::Current, Origin::Automatic, 2);
    for (int channel : {1, 2}) {
        Row row = assessed(rule, channel, 0.001, 0.004);
        row.setValue = 10.0;
        row.measured = 10.001;
        row.limit = 0.02;
        row.decided = uncertainty::decide(rule, row.error, row.limit, true, row.expanded);
        journal.addRow(Quantity::Current, row);
    }
    journal.endSeries(SeriesEnd::Complete);
}

std::string statementRow(const std::string &cells, const char *colour, const std::string &statement)
{
    return "<tr>" + cells + "<td style=\"color:" + colour + "\"><b>" + statement + "</b></td></tr>";
}

// The series and the module state what their rows' decisions under the
// lab's rule say, with how many of each; simple acceptance keeps its words.
TEST_F(ReportTest, SeriesAndModuleStatementsAreCountedFromTheRowsUnderTheDeclaredRule)
{
    const struct {
        uncertainty::Rule rule;
        std::vector<std::string> series;     // each series' verdict, in order
        std::vector<std::string> statements; // rows of the statements' table
        std::string conclusion;
    } cases[] = {
        {uncertainty::Rule::Guarded,
         {"НЕ СООТВЕТСТВУЕТ — из 6: соответствует 3, не соответствует 1, не решено 1, не поверено 1",
          "НЕ РЕШЕНО — из 4: соответствует 3, не решено 1", "СООТВЕТСТВУЕТ — из 2: соответствует 2"},
         {statementRow("<td>Напряжение</td><td>как найдено</td><td>1</td><td>3</td><td>1</td><td>1</td><td>1</td>",
                       "#c00000", "не соответствует"),
          statementRow("<td>Напряжение</td><td>как оставлено</td><td>2</td><td>3</td><td>0</td><td>1</td><td>0</td>",
                       "#a06000", "не решено"),
          statementRow("<td>Ток</td><td>как найдено</td><td>—</td><td>—</td><td>—</td><td>—</td><td>—</td>", "#a06000",
                       "не поверялся"),
          statementRow("<td>Ток</td><td>как оставлено</td><td>3</td><td>2</td><td>0</td><td>0</td><td>0</td>",
                       "#006000", "соответствует"),
          statementRow(
              "<td>Модуль в целом</td><td>как оставлено</td><td>—</td><td>5</td><td>0</td><td>1</td><td>0</td>",
              "#a06000", "не решено")},
         "<p><b>Заключение:</b> соответствие модуля ТАРВО, зав. № SN-1, в состоянии после работ требованиям "
         "документа «ТУ ТАРВО», редакция 3 <b>не решено</b> (правило принятия решения: защищённое принятие).</p>"},
        {uncertainty::Rule::Simple,
         {"НЕ НОРМА: 1 из 6, не измерено: 1", "НОРМА", "НОРМА"},
         {statementRow("<td>Напряжение</td><td>как найдено</td><td>1</td><td>4</td><td>1</td><td>0</td><td>1</td>",
                       "#c00000", "не соответствует"),
          statementRow("<td>Напряжение</td><td>как оставлено</td><td>2</td><td>4</td><td>0</td><td>0</td><td>0</td>",
                       "#006000", "соответствует"),
          statementRow(
              "<td>Модуль в целом</td><td>как оставлено</td><td>—</td><td>6</td><td>0</td><td>0</td><td>0</td>",
              "#006000", "соответствует")},
         "<p><b>Заключение:</b> модуль ТАРВО, зав. № SN-1, в состоянии после работ <b>соответствует</b> "
         "требованиям документа «ТУ ТАРВО», редакция 3 (правило принятия решения: простое принятие).</p>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(uncertainty::ruleName(c.rule));
        journal.clear();
        SetUp();
        journal.header().certificate.specificationName = "ТУ ТАРВО";
        journal.header().certificate.specificationRevision = "3";
        fillStatementsJob(journal, c.rule);
        const std::string text = html();
        for (std::size_t i = 0; i < c.series.size(); ++i) {
            SCOPED_TRACE("series " + std::to_string(i + 1));
            const std::string number = std::to_string(i + 1);
            const std::size_t listed = text.find("<tr><td>" + number + "</td>");
            const std::size_t page = text.find("always\">Серия " + number + ": ");
            ASSERT_NE(listed, std::string::npos);
            ASSERT_NE(page, std::string::npos);
            const std::string row = text.substr(listed, text.find("</tr>", listed) - listed);
            EXPECT_NE(row.find("<b>" + c.series[i] + "</b>"), std::string::npos) << row;
            EXPECT_EQ(text.find("Итог: <b>" + c.series[i] + "</b>", page), text.find("Итог: <b>", page)) << text;
        }
        for (const std::string &row : c.statements)
            EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
        EXPECT_NE(text.find(c.conclusion), std::string::npos) << text;
        EXPECT_EQ(countOf(text, "#006000\"><b>НОРМА") + countOf(text, "#006000\"><b>СООТВЕТСТВУЕТ"),
                  c.rule == uncertainty::Rule::Simple ? 2 : 1)
            << "green only where every row conforms";
    }
}

TEST_F(ReportTest, TheSpecificationIsNamedByDocumentElseByTheFileNameAlone)
{
    journal.header().pointsFile = "/home/bench/lab/tarvopoints.ini";
    std::string text = html();
    EXPECT_NE(text.find("<td>tarvopoints.ini, редакция не указана</td>"), std::string::npos) << text;
    EXPECT_NE(text.find("Точки и допуски: tarvopoints.ini, редакция не указана;"), std::string::npos);
    journal.header().certificate.specificationName = "Методика поверки ТАРВО";
    text = html();
    EXPECT_NE(text.find("<td>«Методика поверки ТАРВО», редакция не указана</td>"), std::string::npos) << text;
    journal.header().certificate.specificationRevision = "2026-1";
    text = html();
    EXPECT_NE(text.find("<td>«Методика поверки ТАРВО», редакция 2026-1</td>"), std::string::npos) << text;
}

TEST(ReportNumbers, TheTableShowsTheCrossingUToTwoFiguresAndTheErrorToItsLastDigit)
{
    const struct {
        const char *what;
        Quantity quantity;
        double error, limit;
        std::optional<double> u;
        const char *measured, *shownError, *shownLimit, *shownU;
    } cases[] = {
        {"over the limit by less than the limit's last digit", Quantity::Current, -0.020042, 0.02, std::nullopt,
         "9.97996", "-20.04", "20.0", "—"},
        {"within it by less than its last digit", Quantity::Current, 0.019996, 0.02, std::nullopt, "10.019996", "20.0",
         "20.0", "—"},
        {"over by less than a reading's resolution", Quantity::Current, 0.0200004, 0.02, std::nullopt, "10.020000",
         "20.000", "20.0", "—"},
        {"U of three figures", Quantity::Voltage, 0.0012345, 0.002, 463.2e-6, "1.00123", "1230", "2000", "460"},
        {"U rounding up to a power of ten", Quantity::Voltage, 0.0001234, 0.002, 9.96e-6, "1.000123", "123", "2000",
         "10"},
        {"U known, within", Quantity::Current, 0.019089, 0.02, 0.008094, "10.0191", "19.1", "20.0", "8.1"},
        {"at the limit, U's rounding would put it over", Quantity::Current, 0.015, 0.015, 0.4632, "10.015", "15",
         "15.0", "460"},
        {"over, U's rounding would put it at the limit", Quantity::Current, 0.0204, 0.02, 0.4632, "10.0204", "20.4",
         "20.0", "460"},
        {"a negative error that rounds to zero", Quantity::Voltage, -0.0000001, 0.002, std::nullopt, "1.000000", "0",
         "2000", "—"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Row row;
        row.setValue = c.quantity == Quantity::Voltage ? 1.0 : 10.0;
        row.measured = row.setValue + c.error;
        row.error = c.error;
        row.limit = c.limit;
        row.expanded = c.u;
        const report::ResultText shown = report::resultText(report::errorScale(c.quantity, c.limit), row);
        EXPECT_EQ(shown.measured, c.measured);
        EXPECT_EQ(shown.error, c.shownError);
        EXPECT_EQ(shown.limit, c.shownLimit);
        EXPECT_EQ(shown.expanded, c.shownU);
    }
}

// Values a hair below zero anywhere in the tables: set values, readings,
// errors, U, the stored calibration points.
TEST_F(ReportTest, NoTableShowsANegativeZero)
{
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 2);
    Row row = passing(1, -0.00000001);
    row.measured = -0.0000002;
    row.error = -0.00000019;
    row.expanded = 0.0000004;
    journal.addRow(Quantity::Voltage, row);
    row.expanded.reset();
    journal.addRow(Quantity::Voltage, row);
    journal.endSeries(SeriesEnd::Complete);
    CalibrationEvent point;
    point.stored = true;
    point.measured = -0.00000001;
    journal.addCalibration(point);
    journal.beginSeries(Quantity::Voltage, Origin::Automatic, 1);
    journal.addRow(Quantity::Voltage, row);
    journal.endSeries(SeriesEnd::Complete);
    const std::string text = html();
    EXPECT_FALSE(std::regex_search(text, std::regex(">-0(\\.0*)?<"))) << text;
    EXPECT_NE(text.find("<td>0.0000</td>"), std::string::npos) << "the set value, unsigned";
}

// Where the table a cell is in breaks its lines: each line after the first
// must start after a blank, never inside a word.
void expectBreaksBetweenWords(QTextFrame *frame, int &cells)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    for (QTextBlock block = cell.firstCursorPosition().block();
                         block.isValid() && block.position() <= cell.lastCursorPosition().position();
                         block = block.next()) {
                        const QString text = block.text();
                        const QTextLayout *layout = block.layout();
                        for (int line = 1; line < layout->lineCount(); ++line) {
                            const int start = layout->lineAt(line).textStart();
                            EXPECT_TRUE(start > 0 && text.at(start - 1).isSpace())
                                << "«" << text.toStdString() << "» breaks before «" << text.mid(start).toStdString()
                                << "»";
                        }
                        ++cells;
                    }
                }
        }
        expectBreaksBetweenWords(child, cells);
    }
}

TEST_F(ReportTest, TableCellsBreakOnlyBetweenWordsAndTablesFitThePage)
{
    journal.header().certificate.rule = uncertainty::Rule::Guarded;
    fillStatementsJob(journal, uncertainty::Rule::Guarded);
    history::SinceLast since;
    since.module = "SN-1";
    history::DriftStep step;
    step.previous.startedOn = "2026-01-10T09:00:00";
    step.current.startedOn = "2026-12-15T08:00:00";
    step.points = {{1, 1.0, 0.0000124, 0.0000126, 0.0000002, 0.002, 0.00004}};
    since.steps = {step};
    const report::Typeset typeset(report::layOut(journal.job(), "TARVO-2026-0001", "2026-12-15 08:00:00", &since));
    int cells = 0;
    expectBreaksBetweenWords(typeset.document.rootFrame(), cells);
    EXPECT_GT(cells, 100) << "the tables were found";
    // A full-width table's frame, its border and spacing, reaches a few pixels past the text's width.
    for (QTextFrame *child : typeset.document.rootFrame()->childFrames())
        EXPECT_LE(typeset.document.documentLayout()->frameBoundingRect(child).right(), report::pageWidth + 8)
            << child->firstCursorPosition().block().text().toStdString();
}

} // namespace
