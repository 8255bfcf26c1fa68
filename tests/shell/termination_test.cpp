// SIGTERM and SIGINT in the middle of an automatic verification of the real
// program, headless, on the real clock: the program ends in order, with
// every output of the module off and the protocol file on a whole line.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

pid_t startProgram(const fs::path &dir)
{
    std::ofstream(dir / "run.script") << kScript;
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const char *name : {"TARVO_CLOCK", "TARVO_VISA", "TARVO_DRIVER_PATH"})
            unsetenv(name);
        const int out = open((dir / "transcript.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        const std::string script = (dir / "run.script").string();
        const std::string bench = shelltest::testBench("quick-meter.yaml");
        execl(TARVO_PROGRAM, TARVO_PROGRAM, "--script", script.c_str(), "--bench", bench.c_str(), "--state-dir",
              dir.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return child;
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

// The exit status, or -1 when the program was still running after ten seconds.
int endOf(pid_t child)
{
    for (auto waited = 0ms; waited < 10s; waited += 20ms) {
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

INSTANTIATE_TEST_SUITE_P(Shell, Termination, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &info) { return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint"); });

} // namespace
