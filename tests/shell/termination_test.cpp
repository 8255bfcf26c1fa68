// Signals and stopped scripts in the middle of the real program's work,
// headless, on the real clock: the program ends in order, with every output
// of the module off, the protocol file on a whole line, and a flash write
// never broken off; the exit status says how the run ended.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/shell/program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kScript[] = R"(
answer-all "Не норма" yes
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
check PP auto_p on
press PP SET
answer yes
expect-popup "Поверка напряжения завершена,\nнеисправностей не обнаружено."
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

pid_t startProgram(const fs::path &dir, const std::string &script = kScript,
                   const std::string &bench = "quick-meter.yaml", const std::string &output = "transcript.txt")
{
    std::ofstream(dir / "run.script") << script;
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const char *name : {"TARVO_CLOCK", "TARVO_VISA", "TARVO_DRIVER_PATH"})
            unsetenv(name);
        const int out = open((dir / output).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        const std::string scriptPath = (dir / "run.script").string();
        const std::string benchPath = shelltest::testBench(bench);
        execl(TARVO_PROGRAM, TARVO_PROGRAM, "--script", scriptPath.c_str(), "--bench", benchPath.c_str(), "--state-dir",
              dir.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return child;
}

// Waits until the file holds this text (at most a minute).
bool shown(const fs::path &file, const std::string &text)
{
    for (auto waited = 0ms; waited < 60s; waited += 20ms) {
        if (readFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Waits until the protocol holds this many results of the run (at most a minute).
bool resultsShown(const fs::path &transcript, int results)
{
    for (auto waited = 0ms; waited < 60s; waited += 20ms) {
        // "protocol: 3         10.0000В ...": one result line of channel 3.
        if (shelltest::countOf(readFile(transcript), "protocol: " + std::to_string(results) + " ") > 0)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The exit status, or -1 when the program was still running after the time given.
int endOf(pid_t child, std::chrono::milliseconds patience = 10s)
{
    for (auto waited = 0ms; waited < patience; waited += 20ms) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

class Termination : public ::testing::TestWithParam<int> {};

TEST_P(Termination, InTheMiddleOfAnAutomaticVerificationEndsInOrder)
{
    const fs::path dir = testsupport::enterFreshFolder("tarvo-signal");
    const pid_t program = startProgram(dir);
    ASSERT_TRUE(resultsShown(dir / "transcript.txt", 3)) << readFile(dir / "transcript.txt");
    ASSERT_EQ(testsupport::outputsOf("tarvo.eeprom").rfind("on: ", 0), 0u);

    kill(program, GetParam());
    // The shell's convention for a process a signal ended, after the orderly end.
    EXPECT_EQ(endOf(program), 128 + GetParam()) << readFile(dir / "transcript.txt");

    EXPECT_EQ(testsupport::outputsOf("tarvo.eeprom"), "on: none");
    const std::string protocol = readFile(dir / "tarvo.log");
    ASSERT_FALSE(protocol.empty());
    EXPECT_TRUE(protocol.ends_with("\r\n")) << protocol;
    // The run stopped where it was: the last point was never reached, and the
    // series says where it stopped ("...; серия не завершена.").
    const std::string transcript = readFile(dir / "transcript.txt");
    EXPECT_EQ(shelltest::countOf(transcript, "завершена,"), 0) << transcript;
    EXPECT_EQ(shelltest::countOf(transcript, "серия не завершена"), 1) << transcript;
    fs::remove_all(dir);
}

std::string signalName(int signal)
{
    const char *abbrev = sigabbrev_np(signal);
    return std::string("Sig") + (abbrev ? abbrev : "nal" + std::to_string(signal));
}

// Ctrl-C and kill, a closed terminal or SSH session, and the signals a shell's
// timers and limits or a stray script send: each ends the run in order.
INSTANTIATE_TEST_SUITE_P(Shell, Termination,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU),
                         [](const auto &info) { return signalName(info.param); });

// A write to a closed pipe is that write's failure: the run goes on to its end.
TEST(BrokenPipe, NeverEndsARun)
{
    const fs::path dir = testsupport::enterFreshFolder("tarvo-signal");
    const pid_t program = startProgram(dir);
    ASSERT_TRUE(resultsShown(dir / "transcript.txt", 3)) << readFile(dir / "transcript.txt");
    kill(program, SIGPIPE);
    EXPECT_EQ(endOf(program, 60s), 0) << readFile(dir / "transcript.txt");
    EXPECT_EQ(testsupport::outputsOf("tarvo.eeprom"), "on: none");
    EXPECT_EQ(shelltest::countOf(readFile(dir / "transcript.txt"), "серия не завершена"), 0);
    fs::remove_all(dir);
}

// "p_tarvo ... | head -1": the reader goes away after the first line, and the
// program still does the whole job and switches its outputs off.
TEST(BrokenPipe, AClosedStandardOutputNeverEndsARunEarly)
{
    const fs::path dir = testsupport::enterFreshFolder("tarvo-signal");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t program = fork();
    if (program == 0) {
        close(ends[0]);
        dup2(ends[1], 1);
        const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        std::ofstream(dir / "run.script") << kScript;
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string bench = shelltest::testBench("quick-meter.yaml");
        execl(TARVO_PROGRAM, TARVO_PROGRAM, "--script", "run.script", "--bench", bench.c_str(), "--state-dir",
              dir.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    char first[256];
    EXPECT_GT(read(ends[0], first, sizeof first), 0);
    close(ends[0]);
    EXPECT_EQ(endOf(program, 60s), 0) << readFile(dir / "err.txt");
    EXPECT_EQ(testsupport::outputsOf("tarvo.eeprom"), "on: none");
    const std::string protocol = testsupport::readCp1251File((dir / "tarvo.log").string());
    EXPECT_NE(protocol.find("Поверка напряжения завершена"), std::string::npos) << protocol;
    fs::remove_all(dir);
}

// Both may be pending before the program runs again, and Linux then hands
// over the lower-numbered first: the status is that of whichever the program
// took first, and the end is orderly either way.
TEST(SignalsInARow, TermAndIntBackToBackDuringAVerificationLeaveEveryOutputOff)
{
    const fs::path dir = testsupport::enterFreshFolder("tarvo-signal");
    const pid_t program = startProgram(dir);
    ASSERT_TRUE(resultsShown(dir / "transcript.txt", 3)) << readFile(dir / "transcript.txt");
    kill(program, SIGTERM);
    kill(program, SIGINT);
    const int status = endOf(program);
    EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << status << readFile(dir / "transcript.txt");
    EXPECT_EQ(testsupport::outputsOf("tarvo.eeprom"), "on: none");
    EXPECT_TRUE(readFile(dir / "tarvo.log").ends_with("\r\n"));
    fs::remove_all(dir);
}

const char kCalibration[] = R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
check CP C_ALL on
press CP CALIBR_AUTO
expect-popup "Подключите кабель для измерения тока мультиметром" yes
expect-popup "Подключите кабель для измерения напряжения мультиметром" yes
menu MNU_EXIT
answer yes
answer no
)";

class SignalsInCalibration : public ::testing::TestWithParam<int> {};

// The current phase takes some seconds on this bench; the signal comes early
// in it and ends it at the next measurement, outputs off, before the voltage
// phase ever starts. A second signal right after changes none of that.
TEST_P(SignalsInCalibration, EndTheCurrentPhaseAtTheNextMeasurement)
{
    const fs::path dir = testsupport::enterFreshFolder("tarvo-signal");
    const pid_t program = startProgram(dir, kCalibration, "slow-meter.yaml");
    ASSERT_TRUE(shown(dir / "transcript.txt", "progress: Калибровка по току: ")) << readFile(dir / "transcript.txt");
    for (int i = 0; i < GetParam(); ++i) {
        kill(program, SIGINT);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(endOf(program), 128 + SIGINT) << readFile(dir / "transcript.txt");
    EXPECT_EQ(testsupport::outputsOf("tarvo.eeprom"), "on: none");
    const std::string transcript = readFile(dir / "transcript.txt");
    // One count for both phases: 64 current and 128 voltage measurements.
    EXPECT_EQ(shelltest::countOf(transcript, " из 192 измерений, "), shelltest::countOf(transcript, "progress: "))
        << transcript;
    EXPECT_EQ(shelltest::countOf(transcript, "192 из 192"), 0) << transcript;
    EXPECT_EQ(shelltest::countOf(transcript, "Калибровка по напряжению"), 0) << transcript;
    EXPECT_NE(transcript.find("Автоматическая калибровка остановлена"), std::string::npos) << transcript;
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shell, SignalsInCalibration, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 1 ? "CtrlC" : "CtrlCTwice"; });

class SignalsDuringTheFlashWrite : public ::testing::TestWithParam<int> {};

// The write is never broken off: every signal is acknowledged with what is
// left, and the next start finds the new image whole. A closed terminal's
// SIGHUP is one of them.
TEST_P(SignalsDuringTheFlashWrite, AreAcknowledgedAndTheWriteFinishes)
{
    const fs::path dir = testsupport::enterFreshFolder("tarvo-signal");
    const pid_t program = startProgram(dir, R"(
press SI OK
press CP FALSH
answer yes
menu MNU_EXIT
answer yes
)");
    ASSERT_TRUE(shown(dir / "transcript.txt", "progress: Запись коэффициентов во флэш: "))
        << readFile(dir / "transcript.txt");
    kill(program, GetParam());
    std::this_thread::sleep_for(300ms);
    kill(program, SIGINT);
    std::this_thread::sleep_for(300ms);
    kill(program, SIGTERM);
    EXPECT_EQ(endOf(program, 60s), 128 + GetParam()) << readFile(dir / "transcript.txt");
    const std::string transcript = readFile(dir / "transcript.txt");
    EXPECT_GE(shelltest::countOf(transcript, "Запись коэффициентов во флэш завершается: осталось "), 2) << transcript;
    EXPECT_NE(transcript.find(" слов, ≈ "), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("; прерывание испортит калибровку"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("progress: Запись коэффициентов во флэш: 984 из 984"), std::string::npos) << transcript;
    const std::string outputs = testsupport::outputsOf("tarvo.eeprom");
    EXPECT_TRUE(outputs.empty() || outputs == "on: none") << outputs;

    const pid_t again = startProgram(dir, "press SI OK\nmenu MNU_EXIT\nanswer yes\n", "quick-meter.yaml", "again.txt");
    EXPECT_EQ(endOf(again), 0) << readFile(dir / "again.txt");
    const std::string second = readFile(dir / "again.txt");
    EXPECT_EQ(shelltest::countOf(second, "повреждена"), 0) << second;
    EXPECT_EQ(shelltest::countOf(second, "не записано"), 0) << second;
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shell, SignalsDuringTheFlashWrite, ::testing::Values(SIGINT, SIGHUP),
                         [](const auto &info) { return signalName(info.param); });

struct ScriptStop {
    const char *name;
    const char *lastLines; // after channel 1 was set to 10 V
    const char *why;       // in the program's message
};

void PrintTo(const ScriptStop &c, std::ostream *out) { *out << c.name; }

class StoppedScript : public ::testing::TestWithParam<ScriptStop> {};

// Channel 1 drives 10 V when the script stops: the shut-down switches it off
// and closes the protocol on a whole line, and the status says the run failed.
TEST_P(StoppedScript, EndsThroughTheShutDown)
{
    const fs::path dir = testsupport::enterFreshFolder("tarvo-stop");
    const pid_t program = startProgram(dir, std::string(R"(
press SI OK
tab MP PP
set PP U_Z 10
)") + GetParam().lastLines);
    EXPECT_EQ(endOf(program, 30s), 1) << readFile(dir / "transcript.txt");
    const std::string transcript = readFile(dir / "transcript.txt");
    EXPECT_NE(transcript.find("The run stopped: "), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(GetParam().why), std::string::npos) << transcript;
    EXPECT_EQ(testsupport::outputsOf("tarvo.eeprom"), "on: none") << transcript;
    const std::string protocol = readFile(dir / "tarvo.log");
    ASSERT_FALSE(protocol.empty());
    EXPECT_TRUE(protocol.ends_with("\r\n")) << protocol;
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shell, StoppedScript,
                         ::testing::Values(ScriptStop{"UnexpectedPopup", "menu MNU_EXIT\n",
                                                      "unexpected confirmation pop-up"},
                                           ScriptStop{"FailedExpectation", "expect PP U_Z 5\n", "holds 10, not 5"},
                                           ScriptStop{"RefusedInput", "press MP LED\n", "is an indicator"},
                                           ScriptStop{"EndOfScript", "", "the script has ended"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
