// The program runs under the desktop's locale, which Qt sets from the
// environment; a Russian one writes and reads decimal commas. The test
// binaries that link this run every test under it, so that a number that
// went through the C library's locale-dependent conversions would show.
#include <gtest/gtest.h>

#include <clocale>

namespace {

class RussianLocale : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr)
            << "the locale ru_RU.UTF-8 is missing (scripts/install-deps.sh makes it)";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

[[maybe_unused]] ::testing::Environment *const registered = ::testing::AddGlobalTestEnvironment(new RussianLocale);

} // namespace
