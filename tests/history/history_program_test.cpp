// The history of a simulated module that went through the unattended job
// three times, each job stored as the program's journal held it; then the
// real program's --history and --export-history, its history window under
// an operator script, and its report's drift section.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "panel/database/connection.h"
#include "panel/database/schema.h"
#include "panel/database/writes.h"
#include "panel/feed/feed.h"
#include "panel/history/history_read.h"
#include "panel/history/history_text.h"
#include "panel/results/journal.h"
#include "panel/shell/item_identity.h"
#include "tests/history/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using results::Quantity;

// The table pattern, the window scripts and several expected lines below spell this serial out as
// text, so a change here has to be made there too.
constexpr char module[] = "TV-2026-0117"; // given: the default bench's module keeps none

// Binary mode keeps the CR LF of an exported CSV for byte-for-byte comparison. A file that cannot
// be opened reads as an empty string, so a missing file shows up as a failed comparison and not as
// an error of its own.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final newline adds no empty element, so a table of three jobs under its heading and column
// titles counts as five lines.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The unattended job without its pictures: no window draws them in this process.
std::string unattendedScript()
{
    // Each kept line gets its newline back, including a last line that had none. A script file
    // that could not be read would give an empty script here.
    std::istringstream in(readFile(TARVO_UNATTENDED_SCRIPT));
    std::string script;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("picture ", 0) != 0)
            script += line + "\n";
    return script;
}

// The status stays -1 until the process has been run, a value that no test below expects.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// The tests share one folder and the results.db in it, which the setup fills with four jobs: three
// of the serial above and one of TV-0042. Counts, report numbers and row positions in the tests
// rest on exactly these jobs, so a test that would add to them works on a copy or in a state
// folder of its own, except the last one, which needs the original.
class ModuleHistory : public ::testing::Test {
protected:
    // Three jobs, stored once for the whole suite.
    static void SetUpTestSuite()
    {
        folder = testsupport::enterFreshFolder("tarvo-history");
        // Stored by hand below, under names of the test's own: the program
        // running in this process stores nothing itself.
        feed::chooseDatabase("none");
        // The connection closes when the setup returns, so the programs started by the tests open
        // a database that this process no longer holds.
        const std::unique_ptr<db::Connection> connection = db::openSqlite(folder + "/results.db");
        db::migrate(*connection);
        // This setting belongs to the whole process, not to a single run. It covers all three jobs
        // of the loop and is cleared once everything is stored.
        serialGiven(module);
        // The runs share this process, and the calibration made in the first is still there for
        // the next. That is why only the first job fails as found. The journal is read straight
        // after each run, and its number goes into the names: run 2 is stored as run-2 with report
        // TARVO-2026-0002.
        for (int run = 1; run <= 3; ++run) {
            const testsupport::ProgramRun done = testsupport::runProgram(unattendedScript(), "unattended");
            // A stopped run leaves the setup here, before its incomplete journal could be stored
            // as a whole job.
            ASSERT_TRUE(done.stopped.empty()) << done.stopped;
            db::JobContext context;
            context.jobId = "run-" + std::to_string(run);
            context.bench = "bench-1";
            context.software = "p_tarvo";
            context.reportNumber = "TARVO-2026-000" + std::to_string(run);
            db::putWholeJob(*connection, context, results::journal().job());
        }
        // And another module's job, a year before.
        fixture::JobBuilder other("other-1", "2025-12-01T10:00:00");
        // Only voltage is verified and nothing is calibrated, so the table shows this job with
        // "no" under Calibrated and dashes for current. Its date puts it ahead of the three others
        // wherever all modules are listed.
        other.by("Иванов", "TARVO-2025-0042").verify("TV-0042", Quantity::Voltage, {{1, 1.0, 0.0003, 0.002}});
        fixture::store(*connection, {other});
        serialGiven("");
    }

    static void TearDownTestSuite()
    {
        // The process steps out of the folder before deleting it. The error code overloads keep a
        // failed cleanup from throwing; its result is ignored.
        std::error_code ec;
        fs::current_path("/", ec);
        fs::remove_all(folder, ec);
    }

    // The real program in the suite's folder, as a user starts it with no display.
    Outcome run(const std::vector<std::string> &args, const std::string &stateDir = folder)
    {
        // Both files are written anew by each run. The Outcome takes copies of their text, so a
        // test can still use an earlier result after starting the program again.
        const fs::path out = fs::path(folder) / "out.txt", err = fs::path(folder) / "err.txt";
        Outcome o;
        o.status = testsupport::runProcess(
            TARVO_PROGRAM, args, folder,
            [&] {
                // Values inherited from whoever starts the tests could choose another bench or
                // script or open a real window, so they are removed before the program's own
                // settings are made.
                for (const char *name : {"TARVO_BENCH", "TARVO_SCRIPT", "TARVO_VISA", "DISPLAY", "WAYLAND_DISPLAY"})
                    unsetenv(name);
                // The state folder decides which results.db the program uses when no --database is
                // given. Tests pass another folder to get a missing or broken database without
                // touching the suite's.
                setenv("TARVO_STATE_DIR", stateDir.c_str(), 1);
                setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
                setenv("TARVO_CLOCK", "virtual", 1);
                // Qt's offscreen platform lets the program build its windows, and save pictures of
                // them, with no display server.
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            },
            out, err);
        o.out = readFile(out);
        o.err = readFile(err);
        return o;
    }

    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is handed to the program.
    std::string script(const std::string &name, const std::string &text)
    {
        std::string path = folder + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // It is also the default state folder of run(). A default argument is evaluated at each call,
    // so the tests get the value set by the setup and not the empty string it starts as.
    static std::string folder;
};

std::string ModuleHistory::folder;

TEST_F(ModuleHistory, ThreeUnattendedJobsGiveThreeJobsAndTwoDriftStepsEach)
{
    const std::unique_ptr<db::Connection> connection = db::openSqlite(folder + "/results.db");
    // The entries come oldest first; the checks by index below depend on that order.
    const std::vector<history::JobEntry> jobs = history::jobsOf(*connection, module);
    // This has to be an ASSERT, because the lines below index the first three entries without
    // another check.
    ASSERT_EQ(jobs.size(), 3u);
    for (const history::JobEntry &job : jobs) {
        SCOPED_TRACE(job.jobId);
        EXPECT_TRUE(job.calibrated);
        EXPECT_EQ(job.voltage.asLeft, "series pass");
        EXPECT_EQ(job.current.asLeft, "series pass");
    }
    // The fresh module fails as found; calibrated once, it passes.
    EXPECT_EQ(jobs[0].voltage.asFound, "series fail");
    EXPECT_EQ(jobs[1].voltage.asFound, "series pass");
    EXPECT_EQ(jobs[2].current.asFound, "series pass");

    for (Quantity q : {Quantity::Voltage, Quantity::Current}) {
        const std::vector<history::DriftStep> steps = history::driftOf(*connection, module, q);
        // Three jobs have two gaps between them: step 0 joins jobs 0 and 1, step 1 joins jobs 1
        // and 2. Each channel has 16 set points, which gives 12 × 16 = 192 points for voltage and
        // 8 × 16 = 128 for current.
        ASSERT_EQ(steps.size(), 2u);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const history::DriftStep &step = steps[i];
            EXPECT_EQ(step.previous.jobId, jobs[i].jobId);
            EXPECT_EQ(step.current.jobId, jobs[i + 1].jobId);
            // Every channel at every point of the points list: 12 of voltage, 8 of current.
            EXPECT_EQ(step.points.size(), q == Quantity::Voltage ? 192u : 128u);
            // The stored calibration holds from one job to the next: well inside the limit.
            for (const history::DriftPoint &p : step.points)
                ASSERT_LT(std::abs(p.drift), p.limit / 2) << p.channel << " at " << p.setValue;
        }
    }
}

TEST_F(ModuleHistory, HistoryOptionsWorkWithoutDisplayOrBench)
{
    const Outcome one = run({"--history", module});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");
    const std::vector<std::string> lines = linesOf(one.out);
    // The five lines are the heading, the column titles and one row for each of the three jobs.
    ASSERT_EQ(lines.size(), 5u) << one.out;
    EXPECT_EQ(lines[0], "Jobs of module TV-2026-0117 in the results database " + folder + "/results.db:");
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(lines[1].rfind("Date                 Bench    Operator  Report           Module        Calibrated  "
                             "Voltage as found  Voltage as left  Current as found  Current as left",
                             0),
              0u)
        << lines[1];
    // The dash stands for the operator, which the stored context leaves empty. As found may be
    // fail or pass because the same pattern serves all three rows; the first row's failure is
    // checked separately below.
    const std::regex row(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  bench-1  —         TARVO-2026-000\d  TV-2026-0117  yes )"
                         R"(        (fail|pass) +pass +(fail|pass) +pass)");
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(std::regex_match(lines[i], row)) << lines[i];
    EXPECT_NE(lines[2].find("fail              pass             fail              pass"), std::string::npos);

    const Outcome all = run({"--history"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out.rfind("Jobs of all modules in the results database ", 0), 0u) << all.out;
    ASSERT_EQ(linesOf(all.out).size(), 6u);
    // The year-old job comes first, right after the heading and the column titles, hence index 2.
    EXPECT_EQ(linesOf(all.out)[2],
              "2025-12-01 10:00:00  bench-1  Иванов    TARVO-2025-0042  TV-0042       no   "
              "       pass              pass             —                 —");

    // A module without jobs is a valid question with an empty answer: the status stays 0 and the
    // text says so. This call also covers the form with an equals sign, while the others pass the
    // module as a separate argument.
    const Outcome unknown = run({"--history=TV-404"});
    EXPECT_EQ(unknown.status, 0);
    EXPECT_EQ(linesOf(unknown.out).size(), 3u);
    EXPECT_NE(unknown.out.find("\nNo job of module TV-404 is stored.\n"), std::string::npos) << unknown.out;

    // The relative name is resolved against the folder the program is started in, which is why the
    // file is read back from the suite's folder.
    const Outcome exported = run({"--export-history", "history.csv", "--history", module});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find("History of module TV-2026-0117 written to history.csv: 3 jobs\n"), std::string::npos)
        << exported.out;
    const std::unique_ptr<db::Connection> connection = db::openSqlite(folder + "/results.db");
    EXPECT_EQ(readFile(folder + "/history.csv"), history::csvText(history::jobsOf(*connection, module)));
}

TEST_F(ModuleHistory, FailuresOfTheHistoryOptionsHaveTheirExitStatus)
{
    // Status 1 stands for a request that was understood but could not be carried out, status 2 for
    // arguments that make no sense. The end of the message is the system's own text for the error.
    const Outcome unwritable = run({"--export-history", "/nonexistent-folder/history.csv"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err,
              "p_tarvo: the history was not written to /nonexistent-folder/history.csv: No such file or directory\n");

    const std::string empty = folder + "/empty-state";
    fs::create_directories(empty);
    const Outcome missing = run({"--history"}, empty);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "p_tarvo: the results database cannot be read: " + empty +
                  "/results.db: no results database there (no job stored yet)\n");
    // SQLite creates a missing file by default when it opens one. Asking for the history must not
    // leave an empty database behind.
    EXPECT_FALSE(fs::exists(empty + "/results.db"));

    // The file now exists, so the failure comes from its contents. Only the start of the message
    // and the path are compared, not the wording of the reason.
    std::ofstream(empty + "/results.db") << "not a database, only some text that fills a page of the file";
    const Outcome garbage = run({"--history"}, empty);
    EXPECT_EQ(garbage.status, 1);
    EXPECT_EQ(garbage.err.rfind("p_tarvo: the results database cannot be read: ", 0), 0u) << garbage.err;
    EXPECT_NE(garbage.err.find(empty + "/results.db"), std::string::npos) << garbage.err;

    // The cases are an option without its file name, an empty module name followed by a stray
    // word, and one argument too many. Standard output must stay empty, so that a caller never
    // takes a complaint for a history.
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--export-history"}, {"--history=", "x"}, {"--history", "A", "B"}}) {
        const Outcome refused = run(bad);
        EXPECT_EQ(refused.status, 2) << bad.back();
        EXPECT_EQ(refused.out, "");
    }
}

// The export is written beside and renamed over its name, so it refuses
// whatever it must not replace, and leaves it as it was.
TEST_F(ModuleHistory, TheExportReplacesNothingItMustNot)
{
    const fs::path dir = fs::path(folder) / "export";
    fs::create_directories(dir / "a-folder");
    std::ofstream(dir / "kept.csv") << "kept";
    // Opening a FIFO for writing blocks until somebody reads it. A program that opened this one
    // before checking its type would hang the test.
    ASSERT_EQ(mkfifo((dir / "fifo.csv").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir / "null.csv");
    const std::string database = folder + "/results.db";
    const std::string before = readFile(database);
    struct Case {
        std::string path;
        bool force;
        const char *why;
    };
    // Where force is true, the refusal must hold even with --force; where it is false, the message
    // names --force as the way out. The link null.csv appears twice: without the option it is
    // refused for being a link, with it for what it points to.
    const Case cases[] = {
        {database, true, "it is the results database being read"},
        {(dir / "kept.csv").string(), false, "the file exists; --force replaces it"},
        {(dir / "fifo.csv").string(), true, "it is not a regular file (a device, a FIFO or a socket)"},
        {(dir / "null.csv").string(), false, "it is a symbolic link; --force replaces it"},
        {(dir / "null.csv").string(), true, "it links to something that is not a regular file"},
        {(dir / "a-folder").string(), true, "it is a folder"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--export-history", c.path};
        if (c.force)
            args.push_back("--force");
        const Outcome refused = run(args);
        EXPECT_EQ(refused.status, 1) << c.path;
        EXPECT_EQ(refused.err, "p_tarvo: the history was not written to " + c.path + ": " + c.why + "\n");
    }
    EXPECT_EQ(readFile(database), before);
    EXPECT_EQ(readFile(dir / "kept.csv"), "kept");
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.csv"));
    EXPECT_EQ(fs::read_symlink(dir / "null.csv"), "/dev/null");
    // The four entries are a-folder, kept.csv, fifo.csv and null.csv. A temporary file forgotten
    // after a refusal would be the fifth.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4) << "a file left behind";

    const Outcome replaced = run({"--export-history", (dir / "kept.csv").string(), "--force"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    // The file now starts with the CSV's first column title, so the old text is really gone.
    EXPECT_EQ(readFile(dir / "kept.csv").rfind("\"job_id\"", 0), 0u);
}

TEST_F(ModuleHistory, TheWindowShowsTheJobsAndTheDriftOfAChannel)
{
    const std::string picture = folder + "/history-window.png";
    // In expect-cell the column comes before the row, both counted from 1: "7 1" is voltage as
    // found of the first job and "7 2" the same of the second. The raw string is closed and
    // reopened around the picture's path, which is known only at run time.
    const Outcome shown = run({"--serial", module, "--script", script("history.script", R"(
press SI OK
menu MNU_SELECT_HISTORY
expect HIST MODULE "TV-2026-0117"
expect HIST NOTE "Модуль TV-2026-0117, работ в базе результатов: 3."
expect-rows HIST JOBS 3
expect-cell HIST JOBS 4 1 "TARVO-2026-0001"
expect-cell HIST JOBS 6 1 "да"
expect-cell HIST JOBS 7 1 "не норма"
expect-cell HIST JOBS 8 1 "норма"
expect-cell HIST JOBS 7 2 "норма"
expect-rows HIST STEPS 2
expect-label HIST GRAPH "Дрейф канала 1: напряжение"
set HIST CHANNEL 5
pick HIST QUANTITY "ток"
expect-label HIST GRAPH "Дрейф канала 5: ток"
picture HIST )" + picture + R"(
pick HIST MODULE "все модули"
expect HIST NOTE "Все модули, работ в базе результатов: 4. Дрейф — для одного модуля: выберите его."
expect-rows HIST JOBS 4
expect-cell HIST JOBS 5 1 "TV-0042"
expect-cell HIST JOBS 3 1 "Иванов"
expect-rows HIST STEPS 0
pick HIST MODULE "TV-0042"
expect-rows HIST JOBS 1
expect-rows HIST STEPS 1
close HIST
menu MNU_EXIT
answer yes
)")});
    EXPECT_EQ(shown.status, 0) << shown.out << shown.err;
    EXPECT_TRUE(fs::exists(picture));

    const std::string empty = folder + "/no-database";
    fs::create_directories(empty);
    // The window puts its own Russian words before the same reason that --history prints for a
    // missing database.
    const std::string note =
        "База результатов недоступна: " + empty + "/results.db: no results database there (no job stored yet)";
    const Outcome unreachable = run({"--script",
                                     script("unreachable.script",
                                            "press SI OK\n"
                                            "menu MNU_SELECT_HISTORY\n"
                                            "expect HIST NOTE \"" +
                                                note +
                                                "\"\n"
                                                "expect-rows HIST JOBS 0\n"
                                                "close HIST\n"
                                                "menu MNU_EXIT\n"
                                                "answer yes\n")},
                                    empty);
    EXPECT_EQ(unreachable.status, 0) << unreachable.out << unreachable.err;

    // The database named on the command line, not the state folder's, is the one shown.
    const Outcome named = run({"--serial", module, "--database", "sqlite:" + folder + "/results.db", "--script",
                               script("named.script",
                                      "press SI OK\n"
                                      "menu MNU_SELECT_HISTORY\n"
                                      "expect HIST NOTE \"Модуль TV-2026-0117, работ в базе "
                                      "результатов: 3.\"\n"
                                      "close HIST\n"
                                      "menu MNU_EXIT\n"
                                      "answer yes\n")},
                              empty);
    EXPECT_EQ(named.status, 0) << named.out << named.err;
}

// The report's section on the drift, as the PDF reads; empty without one.
std::string sinceSection(const std::string &out)
{
    std::smatch said;
    // The dot does not match a line break, so the capture is the rest of that line: the path of
    // the PDF.
    if (!std::regex_search(out, said, std::regex("Report: (.*)\n")))
        return {};
    const std::string text = said[1].str() + ".txt";
    // A failed conversion also ends in an empty string. The callers look for text in the section,
    // so a missing PDF or a missing pdftotext fails their tests instead of passing unnoticed.
    if (testsupport::runProcess(
            "/usr/bin/pdftotext", {"-layout", said[1].str(), text}, "/", [] {}, "/dev/null", "/dev/null") != 0)
        return {};
    const std::string report = readFile(text);
    const std::size_t section = report.find("С предыдущей калибровки");
    return section == std::string::npos ? std::string() : report.substr(section);
}

// Another module in the same slot (a fresh memory) is another item: no drift
// against the module that was there; a job whose serial is not given is
// compared with none, and none is compared with it.
TEST_F(ModuleHistory, OnlyTheSerialMakesTwoJobsOneItem)
{
    // A copy of the suite's database, which holds this slot's module's jobs.
    const std::string copy = folder + "/swapped.db";
    // The runs below record jobs of their own. In the suite's database they would change what the
    // other tests count.
    fs::copy_file(folder + "/results.db", copy, fs::copy_options::overwrite_existing);
    const Outcome swapped =
        run({"--serial", "TV-2026-0999", "--database", "sqlite:" + copy}, folder + "/swapped-state");
    ASSERT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_NE(sinceSection(swapped.out).find("Первая работа с этим модулем в базе результатов."), std::string::npos)
        << swapped.out;

    // By now the copy holds jobs of two serials, and the job without a serial must be matched with
    // neither.
    const Outcome unnamed = run({"--database", "sqlite:" + copy}, folder + "/unnamed-state");
    ASSERT_EQ(unnamed.status, 0) << unnamed.err;
    EXPECT_NE(unnamed.out.find("\nnote: the module's serial number is not given (--serial): the job is recorded "
                               "without one and compared with no other job for drift\n"),
              std::string::npos)
        << unnamed.out;
    EXPECT_NE(sinceSection(unnamed.out).find("Заводской номер модуля не указан: дрейф не определяется"),
              std::string::npos)
        << unnamed.out;
}

TEST_F(ModuleHistory, TheReportTellsTheDriftSinceThePreviousJob)
{
    // This run uses the suite's own database. The newest job of the module there must still be the
    // third from the setup, because the text below expects report TARVO-2026-0003 as the previous
    // one.
    const Outcome done = run({"--serial", module});
    ASSERT_EQ(done.status, 0) << done.err;
    const std::string since = sinceSection(done.out);
    ASSERT_FALSE(since.empty()) << done.out;
    EXPECT_NE(since.find("Предыдущая работа: "), std::string::npos);
    EXPECT_NE(since.find("стенд bench-1, отчёт TARVO-2026-0003; между работами менее суток: 0"), std::string::npos)
        << since.substr(0, 2000);
    // Laid out as the page shows them, the tables' headers take more than one line.
    const std::size_t voltage = since.find("Напряжение\n"), current = since.find("Ток\n");
    // Both headings must be found before the text is cut at them, since substr throws when it
    // starts at npos.
    ASSERT_NE(voltage, std::string::npos);
    ASSERT_NE(current, std::string::npos);
    // The cut runs from the voltage heading to the current one, so a unit from the current table
    // cannot satisfy this check.
    EXPECT_NE(since.substr(voltage, current - voltage).find("мкВ"), std::string::npos);
    EXPECT_NE(since.substr(current).find("мкА"), std::string::npos);
    EXPECT_EQ(since.find("Первая работа"), std::string::npos);
}

} // namespace
