// Runs the whole program once, headless, with the operator of a test, and the
// fresh working folder each run starts in.
#pragma once

#include <string>

namespace ui {
class Frontend;
class ScriptedOperator;
} // namespace ui

namespace testsupport {

struct ProgramRun {
    int returned = -99;  // what WinMain returned; -99 when the script stopped it
    std::string stopped; // why the script stopped the run, empty when it did not
    std::string transcript;
    bool scriptFinished = false;
    double waited = 0.0; // seconds of waits asked for on the virtual clock
};

// Makes a fresh folder /tmp/<prefix>-XXXXXX, enters it and keeps the program's
// state there; the folder's path. Aborts when it cannot: nothing else could run.
std::string enterFreshFolder(const std::string &prefix);
// The bench the next run sees, chosen as the program chooses it: a bench
// file path, "none", or "" for the default bench.
void useBench(const std::string &bench);

// The program under a scripted operator reading script, on a virtual clock.
ProgramRun runProgram(const std::string &script, const std::string &scriptName = "test script");
// The program under op, on whatever clock is in force (waited stays 0).
ProgramRun runScriptedOperator(ui::ScriptedOperator &op);
// The program under any operator interface, on a virtual clock; what WinMain returned.
int runProgramWith(ui::Frontend &operatorInterface);

// What a simulated module left switched on, from its outputs file in the
// state folder of enterFreshFolder: "on: none", "on: 3 12"; "" before its first switch.
// module: the name of its EEPROM state file, e.g. "tarvo-vxi0-8.eeprom".
std::string outputsOf(const std::string &module);

// A file written in code page 1251, as UTF-8.
std::string readCp1251File(const std::string &path);
int countOf(const std::string &text, const std::string &piece);

} // namespace testsupport
