// The lab's settings file and the report number counter.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "panel/lab/lab_settings.h"
#include "panel/lab/report_number.h"
#include "tests/platform/temp_dir.h"

namespace {

using namespace lab;

TEST(LabSettings, TheExampleFileReadsWhole)
{
    const Settings s = readSettings(std::string(PROJECT_DIR) + "/examples/lab.ini");
    ASSERT_TRUE(s.present);
    EXPECT_TRUE(s.problems.empty()) << s.problems.front();
    EXPECT_EQ(s.laboratory, "Калибровочная лаборатория ООО «Пример»");
    EXPECT_EQ(s.accreditation, "RA.RU.000000");
    EXPECT_EQ(s.rule, uncertainty::Rule::Guarded);
    ASSERT_EQ(s.meters.size(), 5u); // every kind of meter the default bench has
    const ReferenceMeter *e1412 = s.meterFor("hpe1412", "VXI0::16::INSTR");
    ASSERT_NE(e1412, nullptr);
    EXPECT_EQ(e1412->serial, "MY41000123");
    EXPECT_EQ(e1412->accuracy(), uncertainty::builtInTable("hpe1412"));
    EXPECT_EQ(s.meterFor("hp3458a", "")->accuracy(), uncertainty::builtInTable("hp3458a"));
    const uncertainty::AccuracyTable *dmm = s.meterFor("voltra", "")->accuracy();
    ASSERT_NE(dmm, nullptr);
    const uncertainty::RangeAccuracy *ten = dmm->find(uncertainty::Function::DcVoltage, 10.0);
    ASSERT_NE(ten, nullptr);
    EXPECT_DOUBLE_EQ(ten->ofReading1y, 35e-6);
    EXPECT_DOUBLE_EQ(ten->ofRange90, 5e-6);
    EXPECT_NE(s.meterFor("voltrix", ""), nullptr);
    EXPECT_NE(s.meterFor("mvoltrix", ""), nullptr);
    EXPECT_EQ(s.meterFor("other", ""), nullptr);
}

TEST(LabSettings, NoFileIsNoLaboratoryAndSimpleAcceptance)
{
    TempDir dir;
    const Settings s = readSettings(dir.file("lab.ini"));
    EXPECT_FALSE(s.present);
    EXPECT_TRUE(s.problems.empty());
    EXPECT_EQ(s.rule, uncertainty::Rule::Simple);
}

TEST(LabSettings, ItemsThatCannotBeUsedAreNamedAndTheRestCounts)
{
    TempDir dir;
    writeBytes(dir.file("lab.ini"),
               "[laboratory]\nname = L\ndecision_rule = strict\n"
               "[meter a]\nfamily = hpe1412\ndue = 31.12.2026\n"
               "[meter b]\nmodel = no family\n"
               "[meter c]\nfamily = voltrix\naccuracy = table\ndcv 10 = 0.01\ndcv x = 1 2\ndcv 1, 3 days = 1 2\n"
               "dcv 100, 2 years = 1 2\n"
               "[meter d]\nfamily = voltra\n"
               "[meter e]\nfamily = hp3458a\nresource = GPIB0::22::INSTR\naccuracy = 2 years\n");
    const Settings s = readSettings(dir.file("lab.ini"));
    EXPECT_TRUE(s.present);
    EXPECT_EQ(s.laboratory, "L");
    EXPECT_EQ(s.rule, uncertainty::Rule::Simple);
    const std::vector<std::string> expected = {
        "line 3: [laboratory] decision_rule: \"strict\" is neither simple nor guarded; simple applies",
        "line 6: [meter a] due: \"31.12.2026\" is not a date of the calendar, YYYY-MM-DD",
        "[meter b] family: missing; the entry is not used",
        "line 12: [meter c] dcv 10: not \"<% of reading> <% of range>\" for a range in V or A",
        "line 13: [meter c] dcv x: not \"<% of reading> <% of range>\" for a range in V or A",
        "line 14: [meter c] dcv 1, 3 days: not \"<% of reading> <% of range>\" for a range given without an "
        "interval too",
        "line 15: [meter c] dcv 100, 2 years: not \"<% of reading> <% of range>\" for a range given without an "
        "interval too",
        "[meter d] no accuracy: the family has no published specification built in; give a table",
        "line 21: [meter e] accuracy: \"2 years\" is neither \"published specification\" nor \"table\"",
    };
    EXPECT_EQ(s.problems, expected);
    EXPECT_EQ(calibrationState(s.meterFor("hpe1412", ""), "2026-12-15"), CalibrationState::Unknown);
    // A meter of its own resource goes before the family's.
    EXPECT_EQ(s.meterFor("hp3458a", "GPIB0::22::INSTR")->section, "meter e");
}

// A lab's figures for other intervals join its range's entry; the interval
// used is the shortest the table has that covers the days since calibration.
TEST(LabSettings, FiguresForEachIntervalAndTheOneThatHolds)
{
    TempDir dir;
    writeBytes(dir.file("lab.ini"),
               "[meter a]\nfamily = voltra\naccuracy = table\ndcv 10 = 0.0035 0.0005\n"
               "dcv 10, 24 hours = 0.0015 0.0004\ndcv 10, 2 years = 0.0045 0.0005\n"
               "dcv 10, 3 days = 1 1\n");
    const Settings s = readSettings(dir.file("lab.ini"));
    ASSERT_EQ(s.problems.size(), 1u);
    EXPECT_EQ(s.problems[0],
              "line 7: [meter a] dcv 10, 3 days: \"3 days\" is none of \"24 hours\", \"90 days\", "
              "\"1 year\", \"2 years\"");
    const uncertainty::AccuracyTable &table = *s.meterFor("voltra", "")->accuracy();
    const uncertainty::RangeAccuracy *ten = table.find(uncertainty::Function::DcVoltage, 10.0);
    ASSERT_NE(ten, nullptr);
    EXPECT_DOUBLE_EQ(ten->figures(uncertainty::Interval::Hours24)->ofReading, 15e-6);
    EXPECT_DOUBLE_EQ(ten->figures(uncertainty::Interval::Days90)->ofReading, 35e-6);
    EXPECT_DOUBLE_EQ(ten->figures(uncertainty::Interval::Years2)->ofReading, 45e-6);
    using uncertainty::Interval;
    const struct {
        long days;
        std::optional<Interval> lab, builtIn;
    } cases[] = {
        {0, Interval::Hours24, Interval::Days90}, {1, Interval::Hours24, Interval::Days90},
        {2, Interval::Days90, Interval::Days90},  {90, Interval::Days90, Interval::Days90},
        {91, Interval::Year1, Interval::Year1},   {337, Interval::Year1, Interval::Year1},
        {366, Interval::Years2, std::nullopt},    {731, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(uncertainty::intervalCovering(table, c.days), c.lab) << c.days;
        EXPECT_EQ(uncertainty::intervalCovering(*uncertainty::builtInTable("hp3458a"), c.days), c.builtIn) << c.days;
    }
    EXPECT_EQ(daysBetween("2026-01-15", "2026-12-18"), 337);
    EXPECT_EQ(daysBetween("2024-02-28", "2024-03-01"), 2) << "a leap year";
    EXPECT_EQ(daysBetween("2026-01-15", "tomorrow"), std::nullopt);
}

// Dates of the calendar only; a calibration after its due date or in the
// future is no calibration on record; a repeated item and a file that is not
// UTF-8 or no file at all are told, never passed over in silence.
TEST(LabSettings, DatesRepeatsAndTheFileItselfAreChecked)
{
    TempDir dir;
    writeBytes(dir.file("lab.ini"),
               "[laboratory]\nname = L\nname = M\n"
               "[meter a]\nfamily = hpe1412\ncalibrated = 2026-02-30\ndue = 2027-13-01\n"
               "[meter b]\nfamily = hp3458a\ncalibrated = 2026-06-01\ndue = 2026-05-01\n"
               "[meter c]\nfamily = voltra\naccuracy = table\ndcv 10 = 1 1\n"
               "calibrated = 2027-01-01\ndue = 2028-01-01\n");
    const Settings s = readSettings(dir.file("lab.ini"), "2026-12-18");
    EXPECT_EQ(s.laboratory, "L");
    const std::vector<std::string> expected = {
        "line 3: [laboratory] name: given again; the first, on line 2, counts",
        "line 6: [meter a] calibrated: \"2026-02-30\" is not a date of the calendar, YYYY-MM-DD",
        "line 7: [meter a] due: \"2027-13-01\" is not a date of the calendar, YYYY-MM-DD",
        "line 11: [meter b] due: 2026-05-01 is before the calibration of 2026-06-01; the meter is not traceable",
        "line 16: [meter c] calibrated: 2027-01-01 is in the future; the meter is not traceable",
    };
    EXPECT_EQ(s.problems, expected);
    for (const char *family : {"hpe1412", "hp3458a", "voltra"})
        EXPECT_EQ(calibrationState(s.meterFor(family, ""), "2026-12-18"), CalibrationState::Unknown) << family;

    writeBytes(dir.file("lab.ini"), "[laboratory]\nname = \xCB\xE0\xE1\xEE\xF0\xE0\xF2\xEE\xF0\xE8\xFF\n");
    const Settings cp1251 = readSettings(dir.file("lab.ini"));
    EXPECT_FALSE(cp1251.present);
    ASSERT_EQ(cp1251.problems.size(), 1u);
    EXPECT_NE(cp1251.problems[0].find("not saved as UTF-8"), std::string::npos) << cp1251.problems[0];

    const Settings folder = readSettings(dir.path().string());
    EXPECT_FALSE(folder.present);
    ASSERT_EQ(folder.problems.size(), 1u);
    EXPECT_EQ(folder.problems[0].rfind("the file is not used: ", 0), 0u) << folder.problems[0];
}

TEST(LabSettings, CalibrationIsOverdueTheDayAfterItsDueDate)
{
    ReferenceMeter m;
    m.due = "2026-12-15";
    EXPECT_EQ(calibrationState(&m, "2026-12-14"), CalibrationState::Valid);
    EXPECT_EQ(calibrationState(&m, "2026-12-15"), CalibrationState::Valid);
    EXPECT_EQ(calibrationState(&m, "2026-12-16"), CalibrationState::Overdue);
    EXPECT_EQ(calibrationState(nullptr, "2026-12-16"), CalibrationState::Unknown);
    m.due.clear();
    EXPECT_EQ(calibrationState(&m, "2026-12-16"), CalibrationState::Unknown);
}

TEST(ReportNumber, CountsUpWithinAYearAndStartsAgainInTheNext)
{
    TempDir dir;
    const std::string folder = dir.file("state/deeper");
    std::string problem;
    EXPECT_EQ(nextReportNumber(folder, 2026, &problem), "TARVO-2026-0001") << problem;
    EXPECT_EQ(nextReportNumber(folder, 2026, &problem), "TARVO-2026-0002");
    writeBytes(folder + "/" + counterFileName, "2026 41\n");
    EXPECT_EQ(nextReportNumber(folder, 2026, &problem), "TARVO-2026-0042");
    EXPECT_EQ(nextReportNumber(folder, 2027, &problem), "TARVO-2027-0001");
    EXPECT_EQ(readBytes(folder + "/" + counterFileName), "2027 1\n");
}

TEST(ReportNumber, ACounterThatIsNotOneIsRefusedAndKept)
{
    TempDir dir;
    for (const char *text : {"forty-two\n", "2026 -3\n", "2026 7 extra\n"}) {
        writeBytes(dir.file(counterFileName), text);
        std::string problem;
        EXPECT_FALSE(nextReportNumber(dir.path().string(), 2026, &problem).has_value()) << text;
        EXPECT_NE(problem.find("not a report counter"), std::string::npos);
        EXPECT_EQ(readBytes(dir.file(counterFileName)), text);
    }
}

TEST(ReportNumber, TwoProgramsAtOnceNeverTakeTheSameNumber)
{
    TempDir dir;
    constexpr int each = 400;
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipes[0]);
            for (int i = 0; i < each; ++i) {
                std::string problem;
                const std::string number = nextReportNumber(dir.path().string(), 2026, &problem).value_or("none");
                const std::string line = number + "\n";
                if (::write(pipes[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(pipes[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipes[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(got));
    ::close(pipes[0]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> numbers;
    std::size_t lines = 0;
    for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
        numbers.insert(all.substr(at, end - at));
    EXPECT_EQ(lines, 2u * each);
    EXPECT_EQ(numbers.size(), 2u * each);
    EXPECT_EQ(numbers.count("none"), 0u);
    EXPECT_EQ(*numbers.rbegin(), "TARVO-2026-0800");
}

} // namespace
