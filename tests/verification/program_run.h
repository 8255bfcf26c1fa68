// Runs the whole program once, headless, on a simulated bench, with the
// scripted operator and a virtual clock. Kept apart from the shell's header,
// whose module record shares its name with the platform's namespace.
#pragma once

#include <string>

namespace verifytest {

struct RunResult {
    int returned = -99;      // WinMain's result; -99 when the script stopped the run
    std::string stopped;     // why the script stopped it, empty when it did not
    std::string transcript;
    double waited = 0.0;     // seconds of waits asked for on the virtual clock
};

// Makes a fresh working and state folder, enters it and chooses the bench
// (a file of tests/verification/benches, or "none").
void prepareBench(const std::string &bench);
std::string workDir();
void writeFile(const std::string &name, const std::string &text);
RunResult runProgram(const std::string &script);
// A code page 1251 file as UTF-8.
std::string readProtocol(const std::string &name = "tarvo.log");
int countOf(const std::string &text, const std::string &piece);

} // namespace verifytest
