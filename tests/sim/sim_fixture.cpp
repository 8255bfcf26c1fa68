/*
 * Gives each bench test its own temporary folder, virtual clock and simulated bench, and loads
 * driver libraries by name. SetUp installs the clock before it chooses the bench; TearDown closes
 * the sessions before it drops the bench, then releases the clock and deletes the folder.
 */
#include "tests/sim/sim_fixture.h"

#include "platform/visa/backend.h"
#include "sim/instruments/bench_control.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace simtest {

namespace fs = std::filesystem;

std::string shippedBench(const std::string &name) { return std::string(TARVO_TEST_BENCH_DIR) + "/" + name; }

void BenchTest::SetUp()
{
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/tarvo-sim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    stateDir = folder + "/state";
    ::unsetenv("TARVO_DRIVER_PATH");
    scopedClock_ = std::make_unique<tv::ScopedClock>(clock);
    useBench(shippedBench("default.yaml"));
}

void BenchTest::TearDown()
{
    tv::visa::closeAllSessions();
    tv::sim::useBench("", "");
    scopedClock_.reset();
    // The error code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void BenchTest::useBench(const std::string &file) { tv::sim::useBench(file, stateDir); }

std::string BenchTest::writeFile(const std::string &name, const std::string &text) const
{
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string BenchTest::useBenchText(const std::string &text, const std::string &name)
{
    std::string path = writeFile(name, text);
    useBench(path);
    return path;
}

DriverLibrary::DriverLibrary(const std::string &logicalName) : handle_(tv::loadLibrary(logicalName))
{
    EXPECT_NE(handle_, nullptr) << logicalName << ": " << tv::lastLibraryError();
}

DriverLibrary::~DriverLibrary()
{
    // A failed load has already been reported by the constructor and leaves nothing to free.
    if (handle_)
        tv::freeLibrary(handle_);
}

} // namespace simtest
