#include "sim/instruments/state_paths.h"

#include "platform/core/environment.h"

#include <filesystem>

namespace tv::sim {

namespace fs = std::filesystem;

namespace {

std::string environment(const char *name) { return tv::environment(name).value_or(""); }

fs::path benchFolder(const BenchConfig &bench)
{
    const fs::path file = bench.file.empty() ? fs::path(".") / "none" : fs::path(bench.file);
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

fs::path userStateFolder()
{
    const std::string xdg = environment("XDG_STATE_HOME");
    if (!xdg.empty())
        return fs::path(xdg) / "tarvo";
    const std::string home = environment("HOME");
    if (!home.empty())
        return fs::path(home) / ".local" / "state" / "tarvo";
    return fs::temp_directory_path() / "tarvo-state";
}

} // namespace

std::string stateFolder(const BenchConfig &bench)
{
    if (!bench.stateOverride.empty())
        return bench.stateOverride;
    if (bench.stateDir == "user")
        return userStateFolder().string();
    if (!bench.stateDir.empty())
        return (benchFolder(bench) / bench.stateDir).lexically_normal().string();
    return benchFolder(bench).string();
}

std::string stateFile(const BenchConfig &bench, const std::string &eeprom)
{
    const fs::path given(eeprom);
    if (!bench.stateOverride.empty())
        return (fs::path(stateFolder(bench)) / given.filename()).string();
    if (given.is_absolute())
        return given.string();
    return (fs::path(stateFolder(bench)) / given).lexically_normal().string();
}

} // namespace tv::sim
