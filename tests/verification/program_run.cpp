#include "tests/verification/program_run.h"

#include <fstream>

namespace verifytest {

namespace {
std::string folder;
} // namespace

const std::string automaticMode = R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
check PP auto_p on
expect-label PP SET "Старт"
)";

const std::string quit = R"(
menu MNU_EXIT
answer yes
)";

void prepareBench(const std::string &bench)
{
    folder = testsupport::enterFreshFolder("tarvo-verify");
    testsupport::useBench(bench == "none" ? bench : std::string(VERIFY_TEST_DIR) + "/benches/" + bench);
}

std::string workDir() { return folder; }

void writeFile(const std::string &name, const std::string &text)
{
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
}

std::string readProtocol(const std::string &name) { return testsupport::readCp1251File(folder + "/" + name); }

} // namespace verifytest
