// The real program started with a command line: what it prints and how it
// ends, and a VISA that cannot be had.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarvo-cli-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run(const std::vector<std::string> &args)
    {
        const int status = testsupport::runProcess(
            TARVO_PROGRAM, args, dir.string(),
            [&] {
                for (const char *name :
                     {"TARVO_BENCH", "TARVO_SCRIPT", "TARVO_VISA", "TARVO_CLOCK", "TARVO_DRIVER_PATH", "DISPLAY",
                      "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "VXIPNPPATH"})
                    unsetenv(name);
                setenv("TARVO_STATE_DIR", (dir / "state").c_str(), 1);
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
                for (const auto &[name, value] : environment)
                    setenv(name.c_str(), value.c_str(), 1);
            },
            dir / "out.txt", dir / "err.txt");
        return {status, readFile(dir / "out.txt"), readFile(dir / "err.txt")};
    }

    std::string script(const std::string &text)
    {
        const fs::path path = dir / "run.script";
        std::ofstream(path) << text;
        return path.string();
    }

    // A copy of a driver library in folder, as a maker's installation would hold it.
    fs::path installDriver(const fs::path &folder, const char *built)
    {
        fs::create_directories(folder);
        fs::path to = folder / fs::path(built).filename();
        fs::copy_file(built, to, fs::copy_options::overwrite_existing);
        return to;
    }

    fs::path dir;
    std::vector<std::pair<std::string, std::string>> environment; // set for the program
};

const char kLeaveDemonstration[] = R"(expect-popup "Инструмент не найден\nПанель запускается в демонстрационном режиме"
expect MP LED off
press MP EXIT
)";

TEST_F(ProgramTest, HelpAndVersion)
{
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"--bench FILE", "--state-dir DIR", "--script FILE", "--virtual-clock",
                               "--visa sim|system|PATH", "--driver-path DIR", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");

    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "p_tarvo " TARVO_VERSION "\n");
}

TEST_F(ProgramTest, UnusableCommandLineIsOneLineAndStatusTwo)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--frobnicate"}, "p_tarvo: unknown option \"--frobnicate\" (see p_tarvo --help)\n"},
        {{"--bench", "/no/such/bench.yaml"}, "p_tarvo: no such bench file \"/no/such/bench.yaml\"\n"},
        {{"--script", "/no/such.script"}, "p_tarvo: no such operator script \"/no/such.script\"\n"},
        {{"--visa", "/no/such/libvisa.so"}, "p_tarvo: no such VISA library \"/no/such/libvisa.so\"\n"},
        {{"--driver-path"}, "p_tarvo: option --driver-path needs a value\n"},
    };
    for (const auto &[args, message] : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args.front();
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ProgramTest, HeadlessRunPrintsNoQtWarning)
{
    const Outcome r = run({"--bench", "none", "--script", script(kLeaveDemonstration), "--virtual-clock"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(ProgramTest, MissingSystemVisaLibraryGivesDemonstrationMode)
{
    const Outcome r = run({"--visa", "libtarvo-no-such-visa.so", "--script", script(kLeaveDemonstration)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("p_tarvo: VISA library \"libtarvo-no-such-visa.so\" not loaded: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; no instrument can be reached\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("демонстрационном режиме"), std::string::npos) << r.out;
}

TEST_F(ProgramTest, SystemVisaTriesTheKnownNames)
{
    for (const char *name : {"libvisa.so", "libvisa.so.0", "libiovisa.so", "librsvisa.so"})
        if (void *present = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) {
            dlclose(present);
            GTEST_SKIP() << "this machine has a VISA library: " << name;
        }
    const Outcome r = run({"--visa", "system", "--script", script(kLeaveDemonstration)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("p_tarvo: no system VISA library: VISA library \"libvisa.so\" not loaded: ", 0), 0u) << r.err;
    std::size_t at = 0;
    for (const char *name : {"\"libvisa.so.0\"", "\"libiovisa.so\"", "\"librsvisa.so\""}) {
        at = r.err.find(name, at);
        EXPECT_NE(at, std::string::npos) << name << " tried, in order: " << r.err;
    }
    EXPECT_NE(r.out.find("демонстрационном режиме"), std::string::npos) << r.out;
}

TEST_F(ProgramTest, VisaLibraryWithoutAnEntryPointGivesDemonstrationMode)
{
    const Outcome r = run({"--visa", TARVO_INCOMPLETE_VISA, "--script", script(kLeaveDemonstration)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err,
              std::string("p_tarvo: VISA library \"") + TARVO_INCOMPLETE_VISA +
                  "\" has no entry point viStatusDesc; no instrument can be reached\n");
    EXPECT_NE(r.out.find("демонстрационном режиме"), std::string::npos) << r.out;
}

} // namespace

namespace {

const char kOpenModuleAndLeave[] = R"(press SI OK
tab MP PP
menu MNU_EXIT
answer yes
)";

// The simulated bench built as a VISA library, reached as a vendor's would be.
TEST_F(ProgramTest, EveryOptionWorksWithAVisaLibraryByPath)
{
    const fs::path drivers = dir / "drivers";
    const fs::path korbus = installDriver(drivers, TARVO_KORBUS_DRIVER);
    const fs::path chosen = dir / "chosen-state";
    const Outcome r =
        run({"--visa", TARVO_SIM_VISA, "--bench", TARVO_DEFAULT_BENCH, "--state-dir", chosen.string(), "--driver-path",
             drivers.string(), "--virtual-clock", "--script", script(kOpenModuleAndLeave)});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The module's outputs are switched off at the end and kept beside its EEPROM.
    EXPECT_TRUE(fs::exists(chosen / "tarvo-vxi0-8.outputs")) << "--state-dir reached the library\n" << r.out;
    EXPECT_FALSE(fs::exists(dir / "state")) << "the variable lost to the option";
    EXPECT_NE(r.out.find("Driver korbus_32.dll: " + korbus.string() + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Simulated time: "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("p_tarvo: --bench and --state-dir go to the VISA library as TARVO_BENCH and "
                         "TARVO_STATE_DIR"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("has no entry point"), std::string::npos) << "the library exports viClear too\n" << r.err;

    const Outcome empty = run({"--visa", TARVO_SIM_VISA, "--bench", "none", "--script", script(kLeaveDemonstration)});
    ASSERT_EQ(empty.status, 0) << empty.out << empty.err;
    EXPECT_NE(empty.out.find("демонстрационном режиме"), std::string::npos) << "--bench none reached the library";
}

TEST_F(ProgramTest, OnARealBenchTheMakersDriversComeBeforeOurs)
{
    const fs::path maker = installDriver(dir / "vxipnp" / "linux64" / "bin", TARVO_KORBUS_DRIVER);
    installDriver(dir / "vxipnp" / "linux" / "bin", TARVO_KORBUS_DRIVER);
    environment = {{"VXIPNPPATH", (dir / "vxipnp").string()}};
    const fs::path ours = fs::path(TARVO_PROGRAM).parent_path() / "korbus_32.so";
    const fs::path chosen = installDriver(dir / "chosen", TARVO_KORBUS_DRIVER);

    struct Case {
        std::vector<std::string> args;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {{"--visa", TARVO_SIM_VISA}, maker},
        {{"--visa", TARVO_SIM_VISA, "--driver-path", (dir / "chosen").string()}, chosen},
        {{"--visa", "sim"}, ours},
        {{"--visa", "sim", "--driver-path", (dir / "chosen").string()}, chosen},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        for (const char *more : {"--virtual-clock", "--script"})
            args.emplace_back(more);
        args.push_back(script(kOpenModuleAndLeave));
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Driver korbus_32.dll: " + c.expected.string() + "\n"), std::string::npos)
            << c.args[1] << "\n"
            << r.out;
    }
}

} // namespace

namespace {

// A vendor's VISA whose carrier box warns at open and answers *IDN? with
// 2,000 characters (tests/si/long_reply_visa.cpp): the program lists the
// box, closes every session and never lets the library's own %t fill a buffer.
TEST_F(ProgramTest, AVisaLibraryWithLongRepliesAndWarningsIsSafe)
{
    const fs::path journal = dir / "visa-journal.txt";
    environment = {{"TARVO_FAKE_VISA_JOURNAL", journal.string()}};
    const Outcome r = run({"--visa", TARVO_LONG_REPLY_VISA, "--script", script(kLeaveDemonstration)});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::string calls = readFile(journal);
    EXPECT_EQ(calls.find("queryf"), std::string::npos) << calls;
    EXPECT_NE(calls.find("write 100 *IDN?"), std::string::npos) << "the box that warned was examined\n" << calls;
    EXPECT_NE(calls.find("clear 100"), std::string::npos) << calls;
    std::istringstream lines(calls);
    int open = 0;
    for (std::string line; std::getline(lines, line);)
        open += line.rfind("open ", 0) == 0 ? 1 : line.rfind("close ", 0) == 0 ? -1 : 0;
    EXPECT_EQ(open, 0) << calls;
}

} // namespace
