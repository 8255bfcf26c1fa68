// Runs the whole program once, headless, on a simulated bench, with the
// scripted operator and a virtual clock. Kept free of the shell's header: the
// helper namespace and the shell's record pointer share one name.
#pragma once

#include <string>

namespace shelltest {

struct RunResult {
    int returned = -99;          // what WinMain returned; -99 when the script stopped it
    std::string stopped;         // why the script stopped the run, empty when it did not
    std::string transcript;
    bool scriptFinished = false;
};

// bench: a bench file path, "none", or "" for the default bench beside the program.
// Makes a fresh working and state folder and enters it.
void prepareBench(const std::string &bench);
// The working folder of the run (protocol file, pictures).
std::string workDir();
RunResult runProgram(const std::string &script);
}
namespace ui { class Frontend; }
namespace shelltest {
// The same with any operator interface; returns what WinMain returned.
int runProgramWith(ui::Frontend &operatorInterface);
// A file written in code page 1251, as UTF-8.
std::string readCp1251File(const std::string &path);
// Where the tests' own bench files are.
std::string testBench(const std::string &name);
int countOf(const std::string &text, const std::string &piece);

} // namespace shelltest
