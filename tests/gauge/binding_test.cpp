// Binding the driver families by name: the real stand-in drivers beside the
// program, and broken or unloadable ones put first on TARVO_DRIVER_PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "panel/gauge/gauge.h"
#include "platform/core/dynlib.h"
#include "tests/gauge/fake_driver.h"

namespace {

// Ties the number given to loadLibs() to the start of the names of the pointers it fills, so one
// loop can test all families.
struct Family {
    int selector;
    const char *prefix;
};

const Family families[] = {
    {0x243, "hpe1412_"}, {3458, "hp3458a_"},  {0x144, "voltra_"},
    {0x164, "voltrix_"}, {0x20, "mvoltrix_"}, {0x10D, "korbus_"},
};

// Driver pointers and the environment belong to the whole process, so both are cleared before and
// after each test; otherwise a test could pass on what an earlier one had bound.
class Binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::clearLayer();
        fake::reset();
        unsetenv("TARVO_DRIVER_PATH");
    }
    void TearDown() override
    {
        unsetenv("TARVO_DRIVER_PATH");
        fake::clearLayer();
    }

    // How many of the family's pointers are set, and how many it has.
    static std::pair<int, int> boundOf(const std::string &prefix)
    {
        int bound = 0, total = 0;
        for (const auto &[name, set] : fake::pointerStates()) {
            if (name.starts_with(prefix)) {
                ++total;
                bound += set;
            }
        }
        return {bound, total};
    }
};

TEST_F(Binding, EveryFamilyBindsFromTheDriversBesideTheProgram)
{
    for (const Family &family : families) {
        SCOPED_TRACE(family.prefix);
        EXPECT_EQ(loadLibs(family.selector), 0);
        const auto [bound, total] = boundOf(family.prefix);
        // Without this a prefix that matches no pointer would pass, as 0 of 0 would count as fully
        // bound.
        EXPECT_GT(total, 0);
        EXPECT_EQ(bound, total);
    }
    // Binding again overwrites the same pointers and still succeeds.
    EXPECT_EQ(loadLibs(0x164), 0);
}

TEST_F(Binding, SelectorOutsideTheTableLoadsNothing)
{
    // An unknown selector counts as success with nothing to do, not as an error. 3457 is just
    // beside the valid 3458.
    for (int selector : {0, 1, -1, 0x141, 0x1004, 0x155, 3457}) {
        EXPECT_EQ(loadLibs(selector), 0) << selector;
        for (const auto &[name, set] : fake::pointerStates())
            EXPECT_FALSE(set) << name;
    }
}

TEST_F(Binding, MissingEntryPointLeavesEveryPointerOfThatFamilyNull)
{
    setenv("TARVO_DRIVER_PATH", GAUGE_BROKEN_DIR, 1);
    for (const Family &family : families) {
        SCOPED_TRACE(family.prefix);
        // Every pointer set beforehand, so clearing shows.
        fake::installAll();
        EXPECT_EQ(loadLibs(family.selector), -1);
        EXPECT_EQ(boundOf(family.prefix).first, 0);
        for (const auto &[name, set] : fake::pointerStates()) {
            if (!name.starts_with(family.prefix)) {
                EXPECT_TRUE(set) << name << " of another family was touched";
            }
        }
    }
}

TEST_F(Binding, TheBenchsVoltrixWithoutItsReadingEntryDoesNotBind)
{
    const std::string broken = tv::programDirectory() + "/broken";
    setenv("TARVO_DRIVER_PATH", broken.c_str(), 1);
    fake::installAll();
    EXPECT_EQ(loadLibs(0x164), -1);
    EXPECT_EQ(boundOf("voltrix_").first, 0);
}

TEST_F(Binding, AFailedBindingBindsAgainOnceTheLibraryIsWhole)
{
    setenv("TARVO_DRIVER_PATH", GAUGE_BROKEN_DIR, 1);
    EXPECT_EQ(loadLibs(0x164), -1);
    EXPECT_EQ(p_voltrix_init, nullptr);
    unsetenv("TARVO_DRIVER_PATH");
    // The failed attempt must not be remembered: the same selector finds the whole library as soon
    // as the variable no longer leads to the broken one.
    EXPECT_EQ(loadLibs(0x164), 0);
    const auto [bound, total] = boundOf("voltrix_");
    EXPECT_EQ(bound, total);
}

TEST_F(Binding, LibraryThatCannotBeLoadedChangesNoPointer)
{
    // The process id keeps test runs going on at the same time out of each other's folders.
    const auto folder = std::filesystem::temp_directory_path() / ("gauge_unloadable_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const char *file :
         {"hpe1412_32.so", "hp3458a.so", "voltra.so", "voltrix.so", "mvoltrix_32.so", "korbus_32.so"})
        std::ofstream(folder / file) << "not a shared object\n";
    setenv("TARVO_DRIVER_PATH", folder.c_str(), 1);

    fake::installAll();
    const auto before = fake::pointerStates();
    // The states tell only whether a pointer is set, so one real address is kept as well to show
    // it was not replaced. Unlike a library with an entry point missing, one that cannot be loaded
    // leaves even its own family's pointers alone.
    const auto voltrixInit = p_voltrix_init;
    for (const Family &family : families)
        EXPECT_EQ(loadLibs(family.selector), -1) << family.prefix;
    EXPECT_EQ(fake::pointerStates(), before);
    EXPECT_EQ(p_voltrix_init, voltrixInit);
    std::filesystem::remove_all(folder);
}

} // namespace
