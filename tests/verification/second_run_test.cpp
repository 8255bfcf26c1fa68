// Two runs of the program itself append two blocks to one protocol file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int runProgramIn(const fs::path &dir, const fs::path &script)
{
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("TARVO_SCRIPT", script.c_str(), 1);
        setenv("TARVO_BENCH", "none", 1);
        setenv("TARVO_STATE_DIR", dir.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl(VERIFY_PROGRAM, VERIFY_PROGRAM, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int countOf(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(SecondRun, AppendsANewBlockAndKeepsTheFirst)
{
    char pattern[] = "/tmp/tarvo-second-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path dir = pattern;
    fs::path script = dir / "visit.script";
    std::ofstream(script) << "expect-popup \"Инструмент не найден\\nПанель запускается в "
                             "демонстрационном режиме\"\n"
                             "tab MP PP\n"
                             "set PP U_Z 1.0\n"
                             "press PP SET\n"
                             "press PP INPUT\n"
                             "menu MNU_EXIT\n";
    ASSERT_EQ(runProgramIn(dir, script), 0);
    std::ifstream first(dir / "tarvo.log", std::ios::binary);
    std::stringstream firstText;
    firstText << first.rdbuf();
    ASSERT_EQ(runProgramIn(dir, script), 0);
    std::ifstream both(dir / "tarvo.log", std::ios::binary);
    std::stringstream bothText;
    bothText << both.rdbuf();

    // "Протокол проверки погрешности модуля ТАРВО" in code page 1251.
    const std::string title = "\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB \xEF\xF0\xEE\xE2\xE5\xF0\xEA\xE8 "
                              "\xEF\xEE\xE3\xF0\xE5\xF8\xED\xEE\xF1\xF2\xE8 \xEC\xEE\xE4\xF3\xEB"
                              "\xFF \xD2\xC0\xD0\xC2\xCE\r\n";
    EXPECT_EQ(countOf(firstText.str(), title), 1);
    EXPECT_TRUE(bothText.str().starts_with(firstText.str()));
    EXPECT_EQ(countOf(bothText.str(), title), 2);
    EXPECT_EQ(countOf(bothText.str(), "\xED\xEE\xF0\xEC\xE0\r\n"), 2); // "норма"
    fs::remove_all(dir);
}

} // namespace
