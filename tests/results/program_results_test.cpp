// The results journal filled by the whole program on a simulated bench: a
// manual verification, automatic runs with a reading not taken and a stop,
// the report written from the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <ostream>
#include <string>
#include <vector>

#include "panel/feed/feed.h"
#include "panel/report/report.h"
#include "panel/results/chart.h"
#include "panel/results/journal.h"
#include "panel/results/report_writer.h"
#include "platform/ui/model.h"
#include "tests/support/program_run.h"

namespace {

using namespace results;
namespace fs = std::filesystem;

// Set by prepare() for each test; the tests build their paths from it.
std::string folder;

// Has to run before the program starts, since the bench and the points file are what the run works
// with. Two voltage points on 16 channels make an automatic run of 32 steps.
void prepare()
{
    folder = testsupport::enterFreshFolder("tarvo-results");
    testsupport::useBench(std::string(RESULTS_TEST_DIR) + "/benches/broken-channel.yaml");
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before the program runs.
    std::ofstream(folder + "/tarvopoints.ini")
        << "[MAXDELTA]\ndU2 = 0.002\ndU10 = 0.006\ndI = 0.02\n[I]\np0 = 5.0\n[U]\np0 = 1.0\np1 = 0.01\n";
}

// Each script is this opening, the test's own steps and then quit, joined as text.
const std::string start = R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
)";

// An automatic voltage run on a bench with faults, every question answered.
const std::string automaticRun = R"(
check PP auto_p on
answer-all "Не норма" yes
answer-all "Нет отсчёта" yes
press PP SET
answer yes
answer ok
)";

const std::string quit = R"(
menu MNU_EXIT
answer yes
)";

// Refers to the journal the program filled, so it is read after runProgram has returned.
const Job &job() { return journal().job(); }

TEST(ProgramResults, ManualVerificationFillsOneSeriesPerModeWithLimitsAndVerdicts)
{
    prepare();
    // Three entries: 1.003 for 1.0 V is 0.003 off and brings up the question, 3.001 for 3.0 V is
    // within 0.006, and after the switch of mode 5.01 for 5.0 mA is within 0.02.
    testsupport::ProgramRun run = testsupport::runProgram(start + R"(
set PP CHAN 2
set PP U_Z 1.0
press PP SET
set PP U_I 1.003
press PP INPUT
expect-popup "Полученное значение не соответствует норме.\nПродолжить?" yes
set PP U_Z 3.0
press PP SET
set PP U_I 3.001
press PP INPUT
check PP MODE off
set PP U_Z 5.0
press PP SET
set PP U_I 5.01
press PP INPUT
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;

    EXPECT_EQ(job().module.resource, "VXI0::8::INSTR");
    EXPECT_EQ(job().meter.kind, "HP E1412");
    EXPECT_DOUBLE_EQ(job().limits.voltageBelow2V, 0.002);
    // Switching the mode starts the second series; the two voltage entries share the first.
    ASSERT_EQ(job().series.size(), 2u);
    const Series &voltage = job().series[0];
    EXPECT_EQ(voltage.quantity, Quantity::Voltage);
    EXPECT_EQ(voltage.origin, Origin::Manual);
    EXPECT_EQ(voltage.end, SeriesEnd::Complete);
    ASSERT_EQ(voltage.rows.size(), 2u);
    EXPECT_EQ(voltage.rows[0].channel, 2);
    EXPECT_NEAR(voltage.rows[0].error, 0.003, 1e-9);
    EXPECT_DOUBLE_EQ(voltage.rows[0].limit, 0.002);
    EXPECT_EQ(voltage.rows[0].verdict, Verdict::Fail);
    // The set value of 3 V is above 2 V, so the limit is the wider 0.006 and not 0.002.
    EXPECT_DOUBLE_EQ(voltage.rows[1].limit, 0.006);
    EXPECT_EQ(voltage.rows[1].verdict, Verdict::Pass);
    const Series &current = job().series[1];
    EXPECT_EQ(current.quantity, Quantity::Current);
    ASSERT_EQ(current.rows.size(), 1u);
    EXPECT_NEAR(*current.rows[0].measured, 5.01, 1e-9);
    EXPECT_EQ(current.rows[0].verdict, Verdict::Pass);
    EXPECT_TRUE(fs::exists(feed::resultsFile()));
}

TEST(ProgramResults, AutomaticRunsRecordAReadingNotTakenAndWhereAStopCame)
{
    prepare();
    // The first run is ended by answering no to the question. The standing answers come after
    // that, so they serve only the second run, which goes through to its end.
    testsupport::ProgramRun run = testsupport::runProgram(start + R"(
check PP auto_p on
press PP SET
answer yes
expect-popup "Полученное значение не соответствует норме.\nПродолжить?" no
answer-all "Не норма" yes
answer-all "Нет отсчёта" yes
press PP SET
answer yes
answer ok
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;

    ASSERT_EQ(job().series.size(), 2u);
    const Series &stopped = job().series[0];
    EXPECT_EQ(stopped.end, SeriesEnd::Stopped);
    EXPECT_EQ(stopped.rows.size(), 3u) << "the step that asked is completed first";
    // Channel 3 raised the question and its row is kept, so the place of the stop is the next
    // step, channel 4.
    EXPECT_EQ(stopped.where, "точка 1.0000 В, канал 4");

    const Series &complete = job().series[1];
    EXPECT_EQ(complete.origin, Origin::Automatic);
    EXPECT_EQ(complete.end, SeriesEnd::Complete);
    ASSERT_EQ(complete.rows.size(), 32u);
    // Rows run through all channels at one set value before the next, so index 2 is channel 3 at
    // the first point, 1.0 V.
    const Row &failed = complete.rows[2];
    EXPECT_EQ(failed.channel, 3);
    EXPECT_EQ(failed.verdict, Verdict::Fail);
    EXPECT_NEAR(failed.error, 0.15, 0.01);
    // The first 16 rows belong to 1.0 V, so index 16 + 2 is the same channel at the second point,
    // 0.01 V.
    const Row &missing = complete.rows[16 + 2];
    EXPECT_EQ(missing.channel, 3);
    EXPECT_DOUBLE_EQ(missing.setValue, 0.01);
    EXPECT_EQ(missing.verdict, Verdict::NotMeasured);
    EXPECT_FALSE(missing.measured);
    EXPECT_NE(missing.whyNotMeasured.find("Overload"), std::string::npos) << missing.whyNotMeasured;
    EXPECT_EQ(complete.notMeasured(), 1);
}

TEST(ProgramResults, TheMenuWritesTheReportWhereTheOperatorChooses)
{
    prepare();
    fs::create_directory(folder + "/chosen");
    installReportWriter(report::writePdf);
    // The first name has no extension and ends up as chosen/report.pdf. The second points into a
    // folder that was never created, so that report has to fail.
    testsupport::ProgramRun run = testsupport::runProgram(start + automaticRun + R"(
menu MNU_SELECT_REPORT
answer "chosen/report"
answer "missing/report.pdf"
menu MNU_SELECT_REPORT
answer ok
)" + quit);
    // The writer outlasts the run, so it is taken out before the first ASSERT, which could leave
    // the test early.
    installReportWriter(nullptr);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_NE(run.transcript.find("Отчёт о поверке записан: chosen/report.pdf"), std::string::npos) << run.transcript;
    // Good news is not shown in the warnings' dark red.
    const ui::Model &m = ui::Model::instance();
    const int mp = m.findPanel("MP");
    EXPECT_EQ(m.control(mp, m.findControl(mp, "MSG"))->textColor, 0x000000);
    // The menu offers a name: the module and the day, in the protocol's folder.
    const std::regex offered(
        R"(file selection pop-up "Отчёт о поверке": "tarvo-report-([A-Za-z0-9._-]+)-(\d{4}-\d{2}-\d{2})\.pdf")");
    std::smatch named;
    ASSERT_TRUE(std::regex_search(run.transcript, named, offered)) << run.transcript;
    std::string module = job().module.name();
    // A colon does not fit the pattern of the offered name, so a module called VXI0::8::INSTR
    // would be offered as VXI0__8__INSTR.
    std::replace(module.begin(), module.end(), ':', '_');
    EXPECT_EQ(named[1].str(), module);
    std::ifstream pdf(folder + "/chosen/report.pdf", std::ios::binary);
    // Filled with zero bytes beforehand, so a missing or short file cannot match the signature.
    std::string magic(5, '\0');
    pdf.read(magic.data(), 5);
    EXPECT_EQ(magic, "%PDF-");
    // A folder that is not there: the operator is told, and no file is left.
    EXPECT_NE(run.transcript.find("Отчёт не записан"), std::string::npos) << run.transcript;
    EXPECT_FALSE(fs::exists(folder + "/missing"));
}

// What the chart window's graph holds: its title, every plot's points and
// error bars (0 for none, so that the lists compare).
struct ShownChart {
    std::string title;
    // The outer index is the plot and is the same in all three lists.
    std::vector<std::vector<double>> x, y, bars;
    // The comparison is exact, and a single NaN would make two equal charts differ; barsOf()
    // removes them first.
    bool operator==(const ShownChart &) const = default;
    // GoogleTest finds this by argument lookup and prints the summary when a comparison fails.
    friend void PrintTo(const ShownChart &c, std::ostream *os)
    {
        *os << '"' << c.title << "\", " << c.x.size() << " plots";
        for (const std::vector<double> &points : c.x)
            *os << ' ' << points.size();
    }
};

// Works on its own copy, so the chart's data keeps its NaN.
std::vector<double> barsOf(std::vector<double> halfWidths)
{
    for (double &e : halfWidths)
        if (std::isnan(e))
            e = 0.0;
    return halfWidths;
}

ShownChart shownChart()
{
    const ui::Model &model = ui::Model::instance();
    const int panel = model.findPanel("GP");
    const ui::Control *graph = model.control(panel, model.findControl(panel, "GRAPH"));
    // Without a graph the title reads "no graph" and there are no plots, so a comparison fails
    // with a readable message instead of a crash.
    ShownChart shown{graph ? graph->label : "no graph", {}, {}, {}};
    for (const ui::GraphPlot &plot : graph ? graph->graph.plots : std::vector<ui::GraphPlot>{}) {
        shown.x.push_back(plot.x);
        shown.y.push_back(plot.y);
        shown.bars.push_back(barsOf(plot.errorBars));
    }
    return shown;
}

// Brings a journal series into the same form as shownChart(), so that what is on the screen can be
// compared with what chartOf() gives.
ShownChart chartOfSeries(const Series &series)
{
    const Chart chart = chartOf(series);
    ShownChart shown{chart.title, {}, {}, {}};
    for (const Curve &curve : chart.curves) {
        shown.x.push_back(curve.x);
        shown.y.push_back(curve.y);
        shown.bars.push_back(barsOf(curve.expanded));
    }
    return shown;
}

class ChartOpening final : public ui::ModelObserver {
public:
    void panelShown(int panel) override
    {
        // The graph is copied at the moment its panel appears, because the second run redraws it
        // later. Other panels are ignored.
        if (ui::Model::instance().panel(panel)->constant == "GP")
            atOpening = shownChart();
    }
    ShownChart atOpening;
};

// A closed chart is drawn when it is opened, and an open one follows the run.
TEST(ProgramResults, TheChartShowsTheLastSeriesWhenOpenedAndFollowsItWhileOpen)
{
    prepare();
    ChartOpening opening;
    ui::Model::instance().addObserver(&opening);
    // The first run happens with the chart closed. It is then opened, and the second run takes
    // place with it open.
    testsupport::ProgramRun run = testsupport::runProgram(start + automaticRun + R"(
press PP CHART
press PP SET
answer yes
answer ok
)" + quit);
    // The model holds a pointer to a local object, so it is removed before an ASSERT can end the
    // test.
    ui::Model::instance().removeObserver(&opening);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    ASSERT_EQ(job().series.size(), 2u);
    EXPECT_EQ(opening.atOpening, chartOfSeries(job().series[0]));
    EXPECT_EQ(shownChart(), chartOfSeries(job().series[1]));
    EXPECT_EQ(shownChart().x.size(), 19u) << "16 channels, the two limit lines, the crosses out of tolerance";
    // The meter's readings have U: every channel's points carry a bar.
    const ShownChart shown = shownChart();
    const std::vector<double> &bars = shown.bars.front();
    // all_of is true for an empty list, so the sizes are compared first. barsOf() turns a missing
    // U into 0, so a bar above 0 means that the point really has one.
    ASSERT_EQ(bars.size(), shown.y.front().size());
    EXPECT_TRUE(std::all_of(bars.begin(), bars.end(), [](double e) { return e > 0.0; }));
}

} // namespace
