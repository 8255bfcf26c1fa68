// The shared whole-program runner, with this folder's benches, working folder
// and protocol file.
#pragma once

#include <string>

#include "tests/support/program_run.h"

namespace verifytest {

using RunResult = testsupport::ProgramRun;
using testsupport::countOf;
using testsupport::runProgram;

// Script lines: module chosen, multimeter chosen, verification sheet shown,
// automatic mode on; and leaving the program.
extern const std::string automaticMode;
extern const std::string quit;

// Makes a fresh working and state folder, enters it and chooses the bench
// (a file of tests/verification/benches, or "none").
void prepareBench(const std::string &bench);
std::string workDir();
void writeFile(const std::string &name, const std::string &text);
// A code page 1251 file as UTF-8.
std::string readProtocol(const std::string &name = "tarvo.log");

} // namespace verifytest
