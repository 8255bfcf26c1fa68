// The decision rule on the whole program, a seeded module and an HP E1412 as
// reference: guarded acceptance leaves undecided what simple acceptance
// passes, in the journal, the results file and the report alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "panel/feed/feed.h"
#include "panel/report/report_html.h"
#include "panel/results/journal.h"
#include "tests/support/program_run.h"

namespace {

using namespace results;
namespace fs = std::filesystem;

std::string folder;

void prepare(const std::string &rule)
{
    folder = testsupport::enterFreshFolder("tarvo-decision");
    testsupport::useBench(std::string(RESULTS_TEST_DIR) + "/benches/e1412-seeded.yaml");
    fs::create_directories(folder + "/config/tarvo");
    std::ofstream(folder + "/config/tarvo/lab.ini")
        << "[laboratory]\nname = Лаборатория\ndecision_rule = " << rule << "\n";
    std::ofstream(folder + "/tarvopoints.ini") << "[MAXDELTA]\ndU2 = 0.002\ndU10 = 0.002\ndI = 0.02\n[I]\np0 = 10.0\n";
}

// An automatic current run as found; the lab keeps no record of the meter.
const std::string currentRun = R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
answer ok
tab MP PP
answer-all "Не норма" yes
check PP auto_p on
check PP MODE off
press PP SET
press WC OK
answer yes
answer ok
menu MNU_EXIT
answer yes
)";

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Channel 5 at +10 mA reads 19.089 µA high: within the ±20 µA limit, but
// within the E1412's U (8.09 µA on its 10 mA range, 1 year) of it.
const Row &channel5(const Job &job)
{
    const Series &s = job.series.at(0);
    for (const Row &row : s.rows)
        if (row.channel == 5)
            return row;
    throw std::runtime_error("no row of channel 5");
}

TEST(DecisionRule, GuardedAcceptanceLeavesUndecidedWhatSimpleAcceptancePasses)
{
    for (const std::string rule : {"guarded", "simple"}) {
        SCOPED_TRACE(rule);
        prepare(rule);
        const testsupport::ProgramRun run = testsupport::runProgram(currentRun);
        ASSERT_EQ(run.stopped, "") << run.transcript;
        const Job &job = journal().job();
        const Row &row = channel5(job);
        EXPECT_EQ(row.verdict, Verdict::Pass);
        EXPECT_NEAR(row.error, 0.019089, 1e-6);
        ASSERT_TRUE(row.expanded.has_value());
        EXPECT_NEAR(*row.expanded, 0.00809, 1e-5);
        ASSERT_TRUE(row.decided.has_value());
        EXPECT_NEAR(*row.decided->ratio, 2.47, 0.01);
        const bool guarded = rule == "guarded";
        EXPECT_EQ(row.decided->decision, guarded ? uncertainty::Decision::NotDecided : uncertainty::Decision::Conforms);

        const std::string csv = readFile(feed::resultsFile());
        const std::size_t at = csv.find(R"("5","10","10.019)");
        ASSERT_NE(at, std::string::npos) << csv;
        const std::string line = csv.substr(at);
        EXPECT_EQ(line.substr(0, line.find("\r\n")).substr(line.find(R"("pass")")),
                  std::string(R"("pass","","VXI0::8::INSTR","HP E1412 VXI0::32::INSTR",)") +
                      R"("0.008093926867100644","2.470988474246528",")" + (guarded ? "not decided" : "conforms") +
                      "\"");

        const std::string html = report::layOut(job, "TARVO-2026-0001", "2026-12-15 08:00:00").html;
        EXPECT_NE(html.find("<td>19.1</td><td>20.0</td><td>8.1</td><td>2.5</td><td>норма</td>"), std::string::npos)
            << html;
        if (guarded) {
            EXPECT_NE(html.find("<b>не решено</b>"), std::string::npos);
            EXPECT_NE(html.find("защищённое принятие с защитной полосой w = U"), std::string::npos);
        } else {
            EXPECT_EQ(html.find("<b>не решено"), std::string::npos);
            EXPECT_NE(html.find("<td>соответствует *</td>"), std::string::npos);
            EXPECT_NE(html.find("простое принятие"), std::string::npos);
        }
    }
}

} // namespace
