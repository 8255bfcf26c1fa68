// The real program, headless under an operator script on a simulated bench,
// meeting the ordinary accidents of a lab PC; each made for real in the
// program's own private mount namespace where it needs one. What the
// operator is told is asserted word for word, and every file left behind is
// read back: whole lines only, and only files that exist are named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "panel/results/results_file.h"
#include "platform/core/cp1251.h"
#include "tests/support/process.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;

enum class Accident { none, fullDisk, readOnly };

struct Outcome {
    int status = -1;
    std::string out; // what the program printed: transcript and end summary
    std::string err;
    fs::path work;  // the working folder as the program saw it
    fs::path saved; // what it held when the program ended
};

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int countOf(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

std::vector<std::string> linesOf(const std::string &text, const std::string &end = "\r\n")
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
        lines.push_back(text.substr(at, next - at));
    EXPECT_EQ(at, text.size()) << "a line without its line end: " << text.substr(at);
    return lines;
}

// The one file in folder whose name starts with prefix, empty when none.
fs::path fileStarting(const fs::path &folder, const std::string &prefix)
{
    fs::path found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            EXPECT_TRUE(found.empty()) << "two files " << prefix << "…";
            found = entry.path();
        }
    return found;
}

// The report's text, every run of blanks and line ends made one space, so
// that what a table cell wraps reads as one line.
std::string pdfText(const fs::path &pdf)
{
    const fs::path text = pdf.string() + ".txt";
    const std::string command = "pdftotext '" + pdf.string() + "' '" + text.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return std::regex_replace(readFile(text), std::regex("\\s+"), " ");
}

class Accidents : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarvo-accident-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "work");
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir);
    }

    void needAccidents()
    {
        const std::string unavailable = testsupport::accidentsUnavailable();
        if (!unavailable.empty())
            GTEST_SKIP() << "this machine cannot make the accident: " << unavailable;
    }

    // prepareWork runs in the working folder before the program starts (on
    // the full disk: after it is mounted, so what it writes is on it).
    Outcome run(const std::string &script, const std::string &bench, Accident accident = Accident::none,
                const std::function<void()> &prepareWork = {})
    {
        const fs::path scriptFile = dir / "run.script";
        std::ofstream(scriptFile) << script;
        Outcome result;
        result.work = dir / "work";
        result.saved = dir / "saved";
        const std::string program = TARVO_PROGRAM;
        // The folder is copied out before the program's mount namespace ends.
        const std::vector<std::string> args = {"-c",
                                               "\"$0\" \"$@\"; status=$?; cp -a . ../saved; exit $status",
                                               program,
                                               "--script",
                                               scriptFile.string(),
                                               "--bench",
                                               std::string(ACCIDENT_BENCHES) + "/" + bench,
                                               "--state-dir",
                                               (dir / "state").string(),
                                               "--virtual-clock"};
        result.status = testsupport::runProcess(
            "/bin/sh", args, result.work.string(),
            [&] {
                for (const char *name : {"TARVO_BENCH", "TARVO_SCRIPT", "TARVO_VISA", "TARVO_CLOCK",
                                         "TARVO_DRIVER_PATH", "DISPLAY", "WAYLAND_DISPLAY"})
                    unsetenv(name);
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
                if (accident == Accident::fullDisk && !testsupport::mountSmallDisk(result.work, 16384).empty())
                    _exit(77);
                if (prepareWork)
                    prepareWork();
                if (accident == Accident::readOnly && !testsupport::mountReadOnly(result.work).empty())
                    _exit(77);
            },
            (dir / "out.txt").string(), (dir / "err.txt").string());
        result.out = readFile(dir / "out.txt");
        result.err = readFile(dir / "err.txt");
        return result;
    }

    fs::path dir;
};

void writePoints(const std::string &text) { std::ofstream("tarvopoints.ini", std::ios::binary) << text; }

const std::string start = R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
)";

const std::string voltageRun = R"(
check PP auto_p on
press PP SET
answer yes
)";

const std::string quit = R"(
menu MNU_EXIT
answer yes
)";

const char writeTrouble[] = "\"Ошибка записи файла\"";
const std::string openTrouble = "answer-all \"Ошибка открытия файла протокола.\" ok\n";

std::string troublePopup(const fs::path &file, const std::string &reason)
{
    return "message pop-up \"Ошибка записи файла\": \"Не удалось записать файл\\n" + file.string() + "\\n" + reason +
        "\" -> ok";
}

std::string troubleStatus(const fs::path &file, const std::string &reason)
{
    return "status: \"Не удалось записать файл " + file.string() + ": " + reason + "\"";
}

// About 16 KiB of disk for the whole run: the protocol and the results file
// run out part way through the 192 steps. Every line in either file is
// whole; each file's first failure is told once, with the system's reason;
// the end summary counts the lines lost.
TEST_F(Accidents, AFullDiskLeavesWholeLinesAndIsToldOncePerFile)
{
    needAccidents();
    const Outcome r = run(start + "answer-all " + writeTrouble + " ok\n" + voltageRun + "answer ok\n" + quit,
                          "ideal.yaml", Accident::fullDisk);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const fs::path protocol = r.work / "tarvo.log";
    const fs::path results = r.work / fileStarting(r.saved, "tarvo-results-").filename();
    ASSERT_NE(results, r.work) << r.out;

    const std::string full = "No space left on device";
    EXPECT_EQ(countOf(r.out, troublePopup(protocol, full)), 1) << r.out;
    EXPECT_EQ(countOf(r.out, troublePopup(results, full)), 1) << r.out;
    EXPECT_EQ(countOf(r.out, troubleStatus(protocol, full)), 1) << r.out;
    EXPECT_EQ(countOf(r.out, troubleStatus(results, full)), 1) << r.out;
    EXPECT_EQ(countOf(r.out, "pop-up " + std::string(writeTrouble)), 2) << r.out;

    // The protocol: its opening, the heading, 192 results and the closing line.
    const std::vector<std::string> lines = linesOf(readFile(r.saved / "tarvo.log"));
    const std::regex lineForm(
        R"(\d\d-\d\d-\d{4}, \d\d:\d\d:\d\d|Протокол .*|канал .*|\d+ +-?\d+\.\d{4}В +-?\d+\.\d{4}В +-?\d+\.\d{4}В (норма|не норма)| Поверка .*)");
    for (const std::string &line : lines)
        EXPECT_TRUE(std::regex_match(tv::cp1251ToUtf8(line), lineForm)) << tv::cp1251ToUtf8(line);
    const int protocolLost = 196 - static_cast<int>(lines.size());
    ASSERT_GT(protocolLost, 0) << "the disk never filled";
    EXPECT_EQ(countOf(r.out,
                      "Protocol file: " + protocol.string() +
                          " (не полностью: " + results::rowsNotWrittenText(protocolLost) + ")\n"),
              1)
        << r.out;

    // The results file: header, 192 rows and the series end row, 18 fields each.
    const std::vector<std::string> rows = linesOf(readFile(r.saved / results.filename()));
    for (const std::string &row : rows)
        EXPECT_EQ(std::count(row.begin(), row.end(), '"'), 36) << row;
    const int rowsLost = 194 - static_cast<int>(rows.size());
    ASSERT_GT(rowsLost, 0);
    EXPECT_EQ(countOf(r.out,
                      "Results file: " + results.string() + " (не полностью: " + results::rowsNotWrittenText(rowsLost) +
                          ")\n"),
              1)
        << r.out;

    // No report, and nothing half written in its place.
    EXPECT_EQ(countOf(r.err, "The report was not written: "), 1) << r.err;
    EXPECT_EQ(countOf(r.out, "Report: "), 0) << r.out;
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(r.saved))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), 2u) << "only the protocol and the results file";
}

// A protocol folder that cannot be written: the protocol's own pop-up, the
// results file's first failure told, and the end summary names no file that
// is not there.
TEST_F(Accidents, AReadOnlyFolderIsToldAndNoMissingFileIsNamed)
{
    needAccidents();
    const Outcome r =
        run(openTrouble + start + "answer-all " + writeTrouble + " ok\n" + voltageRun + "answer ok\n" + quit,
            "ideal.yaml", Accident::readOnly, [] { writePoints("[U]\np0 = 1.0\n"); });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(countOf(r.out,
                      "message pop-up \"Ошибка открытия файла протокола.\": \"Сообщения будут выводиться "
                      "только на экран\" -> ok"),
              1)
        << r.out;
    const std::regex resultsNamed("Не удалось записать файл\\\\n(" + r.work.string() +
                                  "/tarvo-results-\\d{8}-\\d{6}\\.csv)\\\\nRead-only file system");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(r.out, found, resultsNamed)) << r.out;
    const std::string results = found[1];
    EXPECT_EQ(countOf(r.out, troublePopup(results, "Read-only file system")), 1) << r.out;
    EXPECT_EQ(countOf(r.out, "pop-up " + std::string(writeTrouble)), 1) << r.out;

    EXPECT_EQ(countOf(r.out, "Protocol file: "), 0) << r.out;
    EXPECT_EQ(countOf(r.out, "Results file: "), 0) << r.out;
    EXPECT_EQ(countOf(r.out, "Not written: " + (r.work / "tarvo.log").string() + ": Read-only file system\n"), 1)
        << r.out;
    EXPECT_EQ(countOf(r.out, "Not written: " + results + ": Read-only file system\n"), 1) << r.out;
    EXPECT_EQ(countOf(r.err, "The report was not written: "), 1) << r.err;
    EXPECT_FALSE(fs::exists(r.saved / "tarvo.log"));
}

TEST_F(Accidents, AProtocolNameTakenByAFolderIsNeverNamedAsTheProtocol)
{
    const Outcome r = run(openTrouble + start + voltageRun + "answer ok\n" + quit, "ideal.yaml", Accident::none, [] {
        writePoints("[U]\np0 = 1.0\n");
        fs::create_directory("tarvo.log");
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(countOf(r.out, "message pop-up \"Ошибка открытия файла протокола.\""), 1) << r.out;
    EXPECT_EQ(countOf(r.out, "Protocol file: "), 0) << r.out;
    EXPECT_EQ(countOf(r.out, "Not written: " + (r.work / "tarvo.log").string() + ": Is a directory\n"), 1) << r.out;
    const fs::path results = fileStarting(r.saved, "tarvo-results-");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(countOf(r.out, "Results file: " + (r.work / results.filename()).string() + "\n"), 1) << r.out;
    EXPECT_EQ(linesOf(readFile(results)).size(), 1u + 16 + 1);
}

// A points file that leaves the voltage list empty: an automatic run is not
// started, and the operator is told why; the page says so when shown.
TEST_F(Accidents, AnEmptyPointListStartsNoRunAndSaysWhy)
{
    struct Case {
        const char *file;
        const char *why;
        std::string atStart; // the points pop-up at start-up, if any
    } cases[] = {
        {"[MAXDELTA]\ndU2 = 0.002\n", "В файле точек поверки tarvopoints.ini нет раздела [U].", ""},
        {"; points to come\n", "В файле точек поверки tarvopoints.ini нет раздела [U].", ""},
        {"[U]\np1 = 1.0\n[I]\np0 = 5\n", "В файле точек поверки tarvopoints.ini в разделе [U] нет точки p0.",
         "expect-popup \"Файл точек поверки tarvopoints.ini прочитан не полностью:\\n— [U] нет p0, точки после "
         "него не прочитаны\\nВ силе: точек тока 1, напряжения 0; допуски dU2 = 0.002 В, dU10 = 0.002 В, dI = "
         "0.02 мА.\"\n"},
    };
    for (const Case &c : cases) {
        const std::string page = "Список точек напряжения пуст: автоповерка напряжения невозможна.";
        const Outcome r = run(c.atStart + start + "expect MP MSG \"" + page + "\"\ncheck PP auto_p on\npress PP SET\n" +
                                  "expect-popup \"Автоповерка напряжения не начата: список точек напряжения пуст.\\n" +
                                  c.why + "\"\nexpect-label PP SET \"Старт\"\n" + quit,
                              "ideal.yaml", Accident::none, [&] { writePoints(c.file); });
        EXPECT_EQ(r.status, 0) << c.file << "\n" << r.out << r.err;
        EXPECT_EQ(countOf(r.out, "Переключение кабеля"), 0) << r.out;
        EXPECT_EQ(countOf(r.out, "неисправностей не обнаружено"), 0) << r.out;
        EXPECT_EQ(countOf(r.out, "Report: none, the run has no results\n"), 1) << r.out;
        EXPECT_TRUE(fileStarting(r.saved, "tarvo-report-").empty());
    }
}

// Surprises in the points file, told at start-up in the points pop-up.
TEST_F(Accidents, PointsFileSurprisesAreToldAtStartUp)
{
    std::string tenThousand = "[U]\n";
    for (int i = 0; i < 10000; ++i)
        tenThousand += "p" + std::to_string(i) + " = " + std::to_string(i % 20 - 10) + "\n";
    const std::string builtIn =
        "В силе встроенные значения: точек тока 8, напряжения 12; допуски dU2 = 0.002 В, dU10 = 0.002 В, dI = 0.02 мА.";
    struct Case {
        std::string file;
        std::string told;
    } cases[] = {
        {tenThousand,
         "Файл точек поверки tarvopoints.ini прочитан не полностью:\\n— [U]: список ограничен 256 "
         "точками, отброшено точек: 9744\\nВ силе: точек тока 0, напряжения 256; допуски dU2 = 0.002 "
         "В, dU10 = 0.002 В, dI = 0.02 мА."},
        {"[MAXDELTA]\ndU10 = -0.002\n[U]\np0 = 1\n[I]\np0 = 1\n",
         "Файл точек поверки tarvopoints.ini прочитан не полностью:\\n— [MAXDELTA] dU10 = «-0.002» — не "
         "положительное число, допуск не изменён\\nВ силе: точек тока 1, напряжения 1; допуски dU2 = 0.002 В, "
         "dU10 = 0.002 В, dI = 0.02 мА."},
        {"[MAXDELTA]\ndI = 1e308\n[U]\np0 = 1\n[I]\np0 = 1\n",
         "Файл точек поверки tarvopoints.ini прочитан не полностью:\\n— [MAXDELTA] dI = «1e308» — больше 1000, "
         "допуск не изменён\\nВ силе: точек тока 1, напряжения 1; допуски dU2 = 0.002 В, dU10 = 0.002 В, dI = "
         "0.02 мА."},
        {"[U]\np0 = 1\np1 = inf\np2 = 3\n[I]\np0 = 1\n",
         "Файл точек поверки tarvopoints.ini прочитан не полностью:\\n— [U] p1 = «inf» — не конечное число, "
         "список закончен перед ним\\nВ силе: точек тока 1, напряжения 1; допуски dU2 = 0.002 В, dU10 = 0.002 В, "
         "dI = 0.02 мА."},
        {"", "Файл точек поверки tarvopoints.ini не принят: файл пуст.\\n" + builtIn},
        {"[U]\rp0 = 1\rp1 = 2\r",
         "Файл точек поверки tarvopoints.ini не принят: строки разделены только знаком CR (возврат каретки).\\n" +
             builtIn},
    };
    for (const Case &c : cases) {
        const Outcome r = run("expect-popup \"" + c.told + "\"\n" + start + quit, "ideal.yaml", Accident::none,
                              [&] { writePoints(c.file); });
        EXPECT_EQ(r.status, 0) << c.file.substr(0, 80) << "\n" << r.out << r.err;
    }
}

// Stopped after 3 of 192 steps: the protocol says the series is not
// complete, and neither the report nor the results file shows a pass.
TEST_F(Accidents, AStoppedSeriesNeverShowsAPass)
{
    const Outcome r = run(start +
                              "check PP auto_p on\npress PP SET\nanswer yes\nwhen protocol \"3         10.0000В\"\n"
                              "press PP SET\n" +
                              quit,
                          "ideal.yaml");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(countOf(r.out,
                      "protocol: Поверка напряжения остановлена на канале 4 при заданном 10.0000 В; серия не "
                      "завершена.\n"),
              1)
        << r.out;
    const fs::path report = fileStarting(r.saved, "tarvo-report-");
    ASSERT_FALSE(report.empty()) << r.out;
    const std::string text = pdfText(report);
    EXPECT_EQ(countOf(text, "НОРМА"), 0) << text;
    EXPECT_EQ(countOf(text, "Итог: серия не завершена: выполнено шагов 3 из 192"), 1) << text;
    EXPECT_EQ(countOf(text, "Серия 1: напряжение, автоматическая — серия не завершена: выполнено шагов 3 из 192"), 1)
        << text;
    const std::string csv = readFile(fileStarting(r.saved, "tarvo-results-"));
    EXPECT_EQ(countOf(csv, "\"series incomplete\",\"stopped: точка 10.0000 В, канал 4; 3 of 192 steps\""), 1) << csv;
    EXPECT_EQ(countOf(csv, "\"series pass\""), 0);
}

// Two modules verified in one run: each series names its own module in the
// results file and, where it is not the job's, in the report.
TEST_F(Accidents, TwoModulesInOneRunAreToldApart)
{
    const Outcome r = run("answer-all \"Не норма\" yes\n" + start + voltageRun +
                              "answer ok\nmenu MNU_SELECT_TARVO\npick SI LIST 1 double\n" +
                              "press PP SET\nanswer yes\nanswer ok\n" + quit,
                          "two-modules.yaml", Accident::none, [] { writePoints("[U]\np0 = 1.0\n"); });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string csv = readFile(fileStarting(r.saved, "tarvo-results-"));
    EXPECT_EQ(countOf(csv, "\"VXI0::8::INSTR\",\"HP E1412 VXI0::24::INSTR\","), 17) << csv;
    EXPECT_EQ(countOf(csv, "\"VXI0::16::INSTR\",\"HP E1412 VXI0::24::INSTR\","), 17) << csv;
    const std::string text = pdfText(fileStarting(r.saved, "tarvo-report-"));
    EXPECT_GE(countOf(text, "модуль VXI0::16::INSTR"), 2) << text;
    EXPECT_EQ(countOf(text, "модуль VXI0::8::INSTR"), 0) << text;
}

// The report names the points file only when one was read.
TEST_F(Accidents, TheReportNamesThePointsFileOnlyWhenOneWasRead)
{
    const Outcome builtIn = run(start + voltageRun + "answer ok\n" + quit, "ideal.yaml");
    ASSERT_EQ(builtIn.status, 0) << builtIn.out << builtIn.err;
    const std::string text = pdfText(fileStarting(builtIn.saved, "tarvo-report-"));
    EXPECT_NE(text.find("встроенные значения"), std::string::npos) << text;
    EXPECT_EQ(text.find("tarvopoints.ini"), std::string::npos) << text;
}

// Two set values a few units in the last place apart once made the chart
// loop for ever: the run and its report finish.
TEST_F(Accidents, PointsAFewUnitsInTheLastPlaceApartFinish)
{
    const Outcome r = run(start + voltageRun + "answer ok\n" + quit, "ideal.yaml", Accident::none,
                          [] { writePoints("[U]\np0 = 0.3\np1 = 0.30000000000000004\n"); });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const fs::path report = fileStarting(r.saved, "tarvo-report-");
    ASSERT_FALSE(report.empty()) << r.out;
    EXPECT_EQ(countOf(r.out, "Report: " + (r.work / report.filename()).string() + "\n"), 1) << r.out;
    EXPECT_EQ(countOf(r.out, "protocol:  Поверка напряжения завершена, неисправностей не обнаружено.\n"), 1) << r.out;
}

} // namespace
