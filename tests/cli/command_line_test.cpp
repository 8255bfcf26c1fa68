// The program's command line against its environment variables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "panel/p_tarvo/command_line.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder()
    {
        char pattern[] = "/tmp/tarvo-cli-XXXXXX";
        path = mkdtemp(pattern);
        std::ofstream(path / "bench.yaml") << "crates: []\n";
        std::ofstream(path / "run.script") << "press MP EXIT\n";
        std::ofstream(path / "visa.so") << "";
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const char *name) const { return (path / name).string(); }
    fs::path path;
};

CommandLine parse(std::vector<std::string> args, const std::map<std::string, std::string> &environment = {})
{
    args.insert(args.begin(), "p_tarvo");
    std::vector<const char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(args.size()), argv.data(),
                            [&](const char *name) -> std::optional<std::string> {
                                const auto found = environment.find(name);
                                if (found == environment.end())
                                    return std::nullopt;
                                return found->second;
                            });
}

TEST(CommandLine, EachOptionAndItsVariable)
{
    const Folder f;
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> environment;
        std::string StartOptions::*field;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"--bench", f / "bench.yaml"}, {}, &StartOptions::bench, f / "bench.yaml"},
        {{"--bench=none"}, {}, &StartOptions::bench, "none"},
        {{}, {{"TARVO_BENCH", f / "bench.yaml"}}, &StartOptions::bench, f / "bench.yaml"},
        {{"--bench", "none"}, {{"TARVO_BENCH", f / "bench.yaml"}}, &StartOptions::bench, "none"},
        {{"--state-dir", f / "state"}, {}, &StartOptions::stateDir, f / "state"},
        {{}, {{"TARVO_STATE_DIR", "/elsewhere"}}, &StartOptions::stateDir, "/elsewhere"},
        {{"--script", f / "run.script"}, {{"TARVO_SCRIPT", "/x.script"}}, &StartOptions::script, f / "run.script"},
        {{}, {{"TARVO_SCRIPT", "/x.script"}}, &StartOptions::script, "/x.script"},
        {{}, {}, &StartOptions::visa, "sim"},
        {{"--visa", "system"}, {}, &StartOptions::visa, "system"},
        {{"--visa", f / "visa.so"}, {{"TARVO_VISA", "system"}}, &StartOptions::visa, f / "visa.so"},
        {{"--visa", "libvisa.so.0"}, {}, &StartOptions::visa, "libvisa.so.0"},
        {{}, {{"TARVO_VISA", "system"}}, &StartOptions::visa, "system"},
        {{"--driver-path", f.path.string() + ":/"}, {}, &StartOptions::driverPath, f.path.string() + ":/"},
        {{}, {{"TARVO_DRIVER_PATH", "/drivers"}}, &StartOptions::driverPath, "/drivers"},
    };
    for (const Case &c : cases) {
        const CommandLine line = parse(c.args, c.environment);
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + ' ';
        EXPECT_EQ(line.error, "") << shown;
        EXPECT_EQ(line.options.*c.field, c.expected) << shown;
    }
}

TEST(CommandLine, FlagsAndTheirVariables)
{
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_FALSE(parse({}).options.virtualClock);
    EXPECT_TRUE(parse({"--virtual-clock"}).options.virtualClock);
    EXPECT_TRUE(parse({}, {{"TARVO_CLOCK", "virtual"}}).options.virtualClock);
    EXPECT_FALSE(parse({}, {{"TARVO_CLOCK", "real"}}).options.virtualClock);
    EXPECT_FALSE(parse({}).options.driverPathGiven);
    EXPECT_TRUE(parse({"--driver-path", "/"}).options.driverPathGiven);
}

TEST(CommandLine, WhatCannotBeUsedIsOneLine)
{
    const Folder f;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--colour"}, "unknown option \"--colour\" (see p_tarvo --help)"},
        {{"bench.yaml"}, "unknown option \"bench.yaml\" (see p_tarvo --help)"},
        {{"--bench"}, "option --bench needs a value"},
        {{"--script="}, "option --script needs a value"},
        {{"--bench", f / "missing.yaml"}, "no such bench file \"" + f / "missing.yaml" + "\""},
        {{"--script", f / "missing.script"}, "no such operator script \"" + f / "missing.script" + "\""},
        {{"--visa", f / "missing.so"}, "no such VISA library \"" + f / "missing.so" + "\""},
        {{"--driver-path", f.path.string() + ":" + f / "gone"}, "no such driver folder \"" + f / "gone" + "\""},
        {{"--state-dir", f / "bench.yaml"}, "state folder \"" + f / "bench.yaml" + "\" is not a folder"},
    };
    for (const auto &[args, error] : cases) {
        const CommandLine line = parse(args);
        EXPECT_EQ(line.error, error) << args.front();
        EXPECT_EQ(line.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, HistoryTakesItsModuleWhenOneFollows)
{
    struct Case {
        std::vector<std::string> args;
        bool history;
        std::string module, exported, stateDir;
    };
    const std::vector<Case> cases = {
        {{"--history"}, true, "", "", ""},
        {{"--history", "TV-0042"}, true, "TV-0042", "", ""},
        {{"--history=VXI0::8::INSTR"}, true, "VXI0::8::INSTR", "", ""},
        {{"--history", "--state-dir", "/s"}, true, "", "", "/s"},
        {{"--export-history", "h.csv"}, false, "", "h.csv", ""},
        {{"--history", "TV-1", "--export-history=h.csv"}, true, "TV-1", "h.csv", ""},
    };
    for (const Case &c : cases) {
        const CommandLine line = parse(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.options.history, c.history);
        EXPECT_EQ(line.options.historyModule, c.module);
        EXPECT_EQ(line.options.exportHistory, c.exported);
        EXPECT_EQ(line.options.stateDir, c.stateDir);
        EXPECT_TRUE(line.options.historyOnly());
    }
    EXPECT_FALSE(parse({}).options.historyOnly());
    EXPECT_EQ(parse({"--history="}).error, "option --history= needs a module's serial number or VISA resource");
    EXPECT_EQ(parse({"--export-history"}).error, "option --export-history needs a value");
    EXPECT_EQ(parse({"--history", "TV-1", "TV-2"}).error, "unknown option \"TV-2\" (see p_tarvo --help)");
}

} // namespace
