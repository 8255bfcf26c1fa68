#include "tests/verification/program_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/core/clock.h"
#include "platform/core/cp1251.h"
#include "platform/ui/script.h"

int WinMain(void *instance, void *previousInstance, char *commandLine, int show);
void registerAllCallbacks();

namespace verifytest {

namespace {
std::string folder;
} // namespace

void prepareBench(const std::string &bench)
{
    char pattern[] = "/tmp/tarvo-verify-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made || chdir(made) != 0)
        std::abort();
    folder = made;
    setenv("TARVO_STATE_DIR", made, 1);
    std::string path = bench == "none" ? bench : std::string(VERIFY_TEST_DIR) + "/benches/" + bench;
    setenv("TARVO_BENCH", path.c_str(), 1);
}

std::string workDir() { return folder; }

void writeFile(const std::string &name, const std::string &text)
{
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
}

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
    result.waited = clock.totalWaited();
    return result;
}

std::string readProtocol(const std::string &name)
{
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return tv::cp1251ToUtf8(text.str());
}

int countOf(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace verifytest
