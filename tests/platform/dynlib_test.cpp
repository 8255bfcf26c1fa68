#include "platform/core/clock.h"
#include "platform/core/dynlib.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct NameCase {
    const char *logical;
    const char *file;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.logical; }

class LibraryFileName : public testing::TestWithParam<NameCase> {};

TEST_P(LibraryFileName, MapsLogicalNames) { EXPECT_EQ(tv::libraryFileName(GetParam().logical), GetParam().file); }

INSTANTIATE_TEST_SUITE_P(Table, LibraryFileName,
                         testing::Values(NameCase{"hpe1412_32.dll", "hpe1412_32.so"},
                                         NameCase{"hp3458a.dll", "hp3458a.so"},
                                         NameCase{"korbus_32.DLL", "korbus_32.so"}, NameCase{"voltra.Dll", "voltra.so"},
                                         NameCase{"tarvodrv", "tarvodrv.so"}, NameCase{"voltrix.so", "voltrix.so"},
                                         NameCase{"mvoltrix_32.dll.so", "mvoltrix_32.dll.so"},
                                         NameCase{"name.dllx", "name.dllx.so"}, NameCase{"dll", "dll.so"}));

// Sets or removes TARVO_DRIVER_PATH for one test and puts the old value back.
class DriverPath {
public:
    explicit DriverPath(const char *value)
    {
        if (const char *old = std::getenv("TARVO_DRIVER_PATH"))
            saved_ = old;
        if (value)
            ::setenv("TARVO_DRIVER_PATH", value, 1);
        else
            ::unsetenv("TARVO_DRIVER_PATH");
    }
    ~DriverPath()
    {
        if (saved_)
            ::setenv("TARVO_DRIVER_PATH", saved_->c_str(), 1);
        else
            ::unsetenv("TARVO_DRIVER_PATH");
    }

private:
    std::optional<std::string> saved_;
};

int answerOf(const std::string &logicalName)
{
    tv::LibraryHandle library = tv::loadLibrary(logicalName);
    if (!library) {
        ADD_FAILURE() << tv::lastLibraryError();
        return -1;
    }
    auto answer = reinterpret_cast<int (*)()>(tv::bindEntry(library, "probe_answer"));
    const int result = answer ? answer() : -1;
    tv::freeLibrary(library);
    return result;
}

TEST(LoadLibrary, FindsTheLibraryBesideTheProgram)
{
    DriverPath path(nullptr);
    EXPECT_EQ(tv::findLibrary("tarvo_probe_driver.dll"), tv::programDirectory() + "/tarvo_probe_driver.so");
    EXPECT_EQ(answerOf("tarvo_probe_driver.dll"), 1);
}

TEST(LoadLibrary, SearchesTheDriverPathFirstInOrder)
{
    TempDir empty;
    const std::string folders = empty.path().string() + "::" + TARVO_TEST_ALT_DRIVER_DIR;
    DriverPath path(folders.c_str());
    EXPECT_EQ(tv::findLibrary("TARVO_PROBE_DRIVER.dll"), "");
    EXPECT_EQ(tv::findLibrary("tarvo_probe_driver.DLL"),
              std::string(TARVO_TEST_ALT_DRIVER_DIR) + "/tarvo_probe_driver.so");
    EXPECT_EQ(answerOf("tarvo_probe_driver.dll"), 2);
}

TEST(LoadLibrary, MissingLibraryGivesNullAndSaysWhich)
{
    DriverPath path(nullptr);
    EXPECT_EQ(tv::loadLibrary("no_such_driver_32.dll"), nullptr);
    EXPECT_NE(tv::lastLibraryError().find("no_such_driver_32.so"), std::string::npos) << tv::lastLibraryError();
}

TEST(LoadLibrary, RefusesNamesThatAreNotPlainFileNames)
{
    for (const char *name :
         {"", "../tarvo_probe_driver.dll", "/lib/x86_64-linux-gnu/libc.so.6", "sub/tarvo_probe_driver.dll"}) {
        EXPECT_EQ(tv::findLibrary(name), "") << name;
        EXPECT_EQ(tv::loadLibrary(name), nullptr) << name;
        EXPECT_FALSE(tv::lastLibraryError().empty()) << name;
    }
}

TEST(LoadLibrary, AFileThatIsNoLibraryGivesNullWithTheLoaderReason)
{
    TempDir folder;
    writeBytes(folder.file("broken_32.so"), "not a shared object\n");
    DriverPath path(folder.path().c_str());
    EXPECT_EQ(tv::loadLibrary("broken_32.dll"), nullptr);
    EXPECT_NE(tv::lastLibraryError().find("broken_32.so"), std::string::npos) << tv::lastLibraryError();
}

TEST(BindEntry, MissingEntryPointGivesNullAndSaysWhich)
{
    DriverPath path(nullptr);
    tv::LibraryHandle library = tv::loadLibrary("tarvo_probe_driver.dll");
    ASSERT_NE(library, nullptr) << tv::lastLibraryError();
    EXPECT_EQ(tv::bindEntry(library, "probe_missing_entry"), nullptr);
    EXPECT_NE(tv::lastLibraryError().find("probe_missing_entry"), std::string::npos) << tv::lastLibraryError();
    EXPECT_NE(tv::bindEntry(library, "probe_answer"), nullptr);
    EXPECT_EQ(tv::bindEntry(library, nullptr), nullptr);
    EXPECT_EQ(tv::bindEntry(nullptr, "probe_answer"), nullptr);
    tv::freeLibrary(library);
    tv::freeLibrary(nullptr);
}

TEST(LoadLibrary, ALoadedDriverWaitsThroughTheProgramsClock)
{
    DriverPath path(nullptr);
    tv::LibraryHandle library = tv::loadLibrary("tarvo_probe_driver");
    ASSERT_NE(library, nullptr) << tv::lastLibraryError();
    auto wait = reinterpret_cast<void (*)(double)>(tv::bindEntry(library, "probe_wait"));
    ASSERT_NE(wait, nullptr);
    tv::VirtualClock clock;
    {
        tv::ScopedClock scope(clock);
        wait(42.0);
    }
    EXPECT_EQ(clock.waits(), std::vector<double>{42.0});
    tv::freeLibrary(library);
}

TEST(ProgramDirectory, IsTheFolderOfThisTestProgram)
{
    const std::string folder = tv::programDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::exists(folder + "/test_platform"));
}

} // namespace

namespace {

TEST(PlugAndPlayFolders, SixtyFourBitFirstAndTheInstallationVariableBeforeTheUsualPlaces)
{
    const char *old = std::getenv("VXIPNPPATH");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("VXIPNPPATH", "/srv/pnp", 1);
    EXPECT_EQ(tv::plugAndPlayFolders(),
              (std::vector<std::string>{"/srv/pnp/linux64/bin", "/srv/pnp/linux/bin", "/opt/vxipnp/linux64/bin",
                                        "/opt/vxipnp/linux/bin", "/usr/local/vxipnp/linux64/bin",
                                        "/usr/local/vxipnp/linux/bin"}));
    ::unsetenv("VXIPNPPATH");
    EXPECT_EQ(tv::plugAndPlayFolders().front(), "/opt/vxipnp/linux64/bin");
    if (saved)
        ::setenv("VXIPNPPATH", saved->c_str(), 1);
}

} // namespace
