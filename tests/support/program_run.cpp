#include "tests/support/program_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "panel/lab/report_number.h"
#include "panel/shell/operator_watches.h"
#include "panel/shell/shell.h"
#include "platform/core/clock.h"
#include "platform/core/cp1251.h"
#include "platform/ui/script.h"
#include "platform/visa/visa_choice.h"

namespace testsupport {

namespace {

// The operator interface for one run, withdrawn however the run ends.
class FrontendInForce {
public:
    explicit FrontendInForce(ui::Frontend &frontend) { ui::setFrontend(&frontend); }
    ~FrontendInForce() { ui::setFrontend(nullptr); }
    FrontendInForce(const FrontendInForce &) = delete;
    FrontendInForce &operator=(const FrontendInForce &) = delete;
};

// Where the program keeps its state in the runs of this process.
std::string &stateFolder()
{
    static std::string folder;
    return folder;
}

int runWinMain(ui::Frontend &operatorInterface)
{
    registerAllCallbacks();
    FrontendInForce inForce(operatorInterface);
    return WinMain(nullptr, nullptr, nullptr, 0);
}

} // namespace

std::string enterFreshFolder(const std::string &prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    const char *made = mkdtemp(pattern.data());
    if (!made || chdir(made) != 0)
        std::abort();
    stateFolder() = made;
    tv::visa::useSimulatedBench("", made);
    // The run's own lab settings folder (none until a test writes one) and counter.
    lab::overrideStateFolder(made);
    setenv("XDG_CONFIG_HOME", (std::string(made) + "/config").c_str(), 1);
    return made;
}

void useBench(const std::string &bench) { tv::visa::useSimulatedBench(bench, stateFolder()); }

ProgramRun runProgram(const std::string &script, const std::string &scriptName)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    ui::ScriptedOperator op(script, scriptName);
    ProgramRun result = runScriptedOperator(op);
    result.waited = clock.totalWaited();
    return result;
}

ProgramRun runScriptedOperator(ui::ScriptedOperator &op)
{
    ProgramRun result;
    watchProgramTexts(op);
    try {
        result.returned = runWinMain(op);
    } catch (const ui::ScriptStopped &e) {
        result.stopped = e.what();
    }
    result.transcript = op.transcriptText();
    result.scriptFinished = op.finished();
    return result;
}

int runProgramWith(ui::Frontend &operatorInterface)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    return runWinMain(operatorInterface);
}

std::string outputsOf(const std::string &module)
{
    std::filesystem::path file = std::filesystem::path(stateFolder()) / module;
    std::ifstream in(file.replace_extension(".outputs"));
    std::string line;
    std::getline(in, line);
    return line;
}

std::string readCp1251File(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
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

} // namespace testsupport
