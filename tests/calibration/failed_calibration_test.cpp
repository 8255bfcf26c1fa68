// The real program, as a child process, calibrating channels 1 and 2 while a
// VISA library of the test's own spoils one multimeter reading part way: the
// run is taken back as a stopped one, the operator is told what failed, and
// the flash write that follows stores the record as it was before the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

const std::string kStart = R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP CP
)";

// The failure comes in the voltage phase, after both cable questions.
const std::string kCalibrate = R"(
check CP C_1 on
check CP C_2 on
press CP CALIBR_AUTO
answer yes
answer yes
answer ok
)";

const std::string kWriteFlashAndQuit = R"(
press CP FALSH
expect-popup "Записать данные в флэш-ППЗУ?" yes
menu MNU_EXIT
answer yes
)";

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status = -1;
    std::string transcript;
    std::string eeprom;      // the module's memory after the run
    std::string calibration; // the calibration results file
    std::string outputs;     // the module's outputs as the run left them
};

class FailedCalibration : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarvo-failed-calibration-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir);
    }

    // Runs in the child: the program's world, with the meter's fault.
    static void prepare(const fs::path &work, const std::string &fault)
    {
        setenv("TARVO_INNER_VISA", TARVO_SIM_VISA, 1);
        setenv("TARVO_BENCH", FAILING_METER_BENCH, 1);
        setenv("TARVO_STATE_DIR", (work / "state").c_str(), 1);
        setenv("TARVO_METER_FAULT", fault.c_str(), 1);
        setenv("TARVO_METER_FAULT_NOTE", (work / "meter-silent").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const char *unset : {"TARVO_SCRIPT", "TARVO_VISA", "TARVO_DRIVER_PATH", "DISPLAY", "WAYLAND_DISPLAY"})
            unsetenv(unset);
    }

    fs::path folder(const std::string &name, const std::string &script)
    {
        const fs::path work = dir / name;
        fs::create_directories(work);
        std::ofstream(work / "run.script") << script;
        return work;
    }

    // One start of the program on a fresh module, in a folder of its own.
    Outcome run(const std::string &name, const std::string &script, const std::string &fault = "")
    {
        const fs::path work = folder(name, script);
        const int status = testsupport::runProcess(
            TARVO_PROGRAM, {"--script", "run.script", "--visa", TARVO_FAILING_METER_VISA, "--virtual-clock"},
            work.string(), [&] { prepare(work, fault); }, (work / "out.txt").string(), (work / "out.txt").string());
        return outcomeIn(work, status);
    }

    // The same, with SIGTERM sent once the meter has gone silent.
    Outcome runAndTerminate(const std::string &name, const std::string &script, const std::string &fault)
    {
        const fs::path work = folder(name, script);
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(work.c_str()) != 0)
                _exit(127);
            prepare(work, fault);
            const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execl(TARVO_PROGRAM, TARVO_PROGRAM, "--script", "run.script", "--visa", TARVO_FAILING_METER_VISA,
                  "--virtual-clock", static_cast<char *>(nullptr));
            _exit(127);
        }
        using namespace std::chrono_literals;
        for (auto waited = 0ms; !fs::exists(work / "meter-silent") && waited < 120s; waited += 20ms)
            std::this_thread::sleep_for(20ms);
        kill(child, SIGTERM);
        // Nothing but the signal ends the wait for the reply: a program that
        // misses it is still there long after.
        int status = -1;
        for (auto waited = 0ms; waited < 120s; waited += 20ms) {
            int raw = 0;
            if (waitpid(child, &raw, WNOHANG) == child) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (status < 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        return outcomeIn(work, status);
    }

    static Outcome outcomeIn(const fs::path &work, int status)
    {
        Outcome outcome;
        outcome.status = status;
        outcome.transcript = readFile(work / "out.txt");
        std::istringstream outputs(readFile(work / "state" / "tarvo-8.outputs"));
        std::getline(outputs, outcome.outputs);
        outcome.eeprom = readFile(work / "state" / "tarvo-8.eeprom");
        for (const auto &entry : fs::directory_iterator(work))
            if (entry.path().filename().string().rfind("tarvo-calibration-", 0) == 0)
                outcome.calibration = readFile(entry.path());
        return outcome;
    }

    fs::path dir;
};

// Rows of the calibration results file with this event and stored value
// (every field is quoted).
int rowsOf(const std::string &csv, const std::string &event, const std::string &stored)
{
    int n = 0;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            fields.push_back(cell);
        n += fields.size() > 9 && fields[2] == '"' + event + '"' && fields[9] == '"' + stored + '"';
    }
    return n;
}

TEST_F(FailedCalibration, LeavesTheRecordAsBeforeTheRunAndSaysWhatFailed)
{
    const Outcome untouched = run("untouched", kStart + kWriteFlashAndQuit);
    ASSERT_EQ(untouched.status, 0) << untouched.transcript;
    ASSERT_FALSE(untouched.eeprom.empty());

    struct Case {
        const char *fault;
        const char *told; // what failed, as the status line showed it
    };
    // Readings 1..8 are the current phase, 9..24 the voltage phase.
    for (const Case &c : {
             Case{"status@13", "p_hpe1412_timedFetch_Q Unknown status 0xBFFFDEAD"},
             Case{"late@13", "p_hpe1412_timedFetch_Q Time-out expired"},
             Case{"overload@13", "p_hpe1412_timedFetch_Q Overload: reading beyond the range"},
             Case{"silent@13", "p_hpe1412_timedFetch_Q Time-out expired"},
             Case{"long@13", "p_hpe1412_timedFetch_Q Unexpected response from the instrument"},
             Case{"nan@13", "p_hpe1412_timedFetch_Q The reading is not a finite number"},
             Case{"huge@13", "p_hpe1412_timedFetch_Q The reading is not a finite number"},
             Case{"hex@13", "p_hpe1412_timedFetch_Q Unexpected response from the instrument"},
         }) {
        SCOPED_TRACE(c.fault);
        const Outcome failed = run(c.fault, kStart + kCalibrate + kWriteFlashAndQuit, c.fault);
        ASSERT_EQ(failed.status, 0) << failed.transcript;
        EXPECT_NE(failed.transcript.find(std::string("message pop-up \"Калибровка\": \"Автоматическая калибровка "
                                                     "прервана: ") +
                                         c.told + "\\nКоэффициенты не изменены: точки этой калибровки не записаны.\""),
                  std::string::npos)
            << failed.transcript;
        EXPECT_EQ(failed.outputs, "on: none");
        EXPECT_TRUE(failed.eeprom == untouched.eeprom) << "the flash write stored points of the failed run";
        // Every point the run stored before the failure is withdrawn.
        const int stored = rowsOf(failed.calibration, "automatic", "yes");
        EXPECT_GT(stored, 0) << failed.calibration;
        EXPECT_EQ(rowsOf(failed.calibration, "withdrawn", "no"), stored) << failed.calibration;
    }
}

// A meter that never finishes its reply, on a session whose time-out never
// ends: only the signal ends the wait, the run is stopped, the outputs go off
// and the program ends in order.
TEST_F(FailedCalibration, ASignalEndsAReplyThatNeverEnds)
{
    const Outcome ended =
        runAndTerminate("endless", kStart + "check CP C_1 on\npress CP CALIBR_AUTO\nanswer yes\n", "endless@3");
    EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.transcript;
    EXPECT_EQ(ended.outputs, "on: none");
    EXPECT_NE(ended.transcript.find("Автоматическая калибровка остановлена"), std::string::npos) << ended.transcript;
}

} // namespace
