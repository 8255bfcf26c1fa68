#include "tests/shell/program_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/core/clock.h"
#include "platform/core/cp1251.h"
#include "platform/ui/script.h"

int WinMain(void *instance, void *previousInstance, char *commandLine, int show);
void registerAllCallbacks();

namespace shelltest {

namespace {

std::string folder;

} // namespace

void prepareBench(const std::string &bench)
{
    char pattern[] = "/tmp/tarvo-shell-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made)
        std::abort();
    folder = made;
    if (chdir(made) != 0)
        std::abort();
    setenv("TARVO_STATE_DIR", made, 1);
    if (bench.empty())
        unsetenv("TARVO_BENCH");
    else
        setenv("TARVO_BENCH", bench.c_str(), 1);
}

std::string workDir() { return folder; }

RunResult runProgram(const std::string &script)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    RunResult result;
    registerAllCallbacks();
    ui::ScriptedOperator op(script, "test script");
    ui::setFrontend(&op);
    try {
        result.returned = WinMain(nullptr, nullptr, nullptr, 0);
    } catch (const ui::ScriptStopped &e) {
        result.stopped = e.what();
    }
    ui::setFrontend(nullptr);
    result.transcript = op.transcriptText();
    result.scriptFinished = op.finished();
    return result;
}

int runProgramWith(ui::Frontend &operatorInterface)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    registerAllCallbacks();
    ui::setFrontend(&operatorInterface);
    const int returned = WinMain(nullptr, nullptr, nullptr, 0);
    ui::setFrontend(nullptr);
    return returned;
}

std::string readCp1251File(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return tv::cp1251ToUtf8(text.str());
}

std::string testBench(const std::string &name)
{
    return std::string(TARVO_SHELL_TEST_DIR) + "/benches/" + name;
}

int countOf(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace shelltest
