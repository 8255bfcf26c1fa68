/*
 * Holds the path of the fresh folder that prepareBench enters; until that has run, workDir returns
 * an empty string.
 */
#include "tests/shell/program_run.h"

namespace shelltest {

namespace {

std::string folder;

} // namespace

void prepareBench(const std::string &bench)
{
    folder = testsupport::enterFreshFolder("tarvo-shell");
    testsupport::useBench(bench);
}

std::string workDir() { return folder; }

std::string testBench(const std::string &name) { return std::string(TARVO_SHELL_TEST_DIR) + "/benches/" + name; }

} // namespace shelltest
