// The shared whole-program runner, with this folder's benches and working folder.
#pragma once

#include <string>

#include "tests/support/program_run.h"

namespace shelltest {

using RunResult = testsupport::ProgramRun;
using testsupport::countOf;
using testsupport::readCp1251File;
using testsupport::runProgram;
using testsupport::runProgramWith;

// bench: a bench file path, "none", or "" for the default bench beside the program.
// Makes a fresh working and state folder and enters it.
void prepareBench(const std::string &bench);
// The working folder of the run (protocol file, pictures).
std::string workDir();
// Where the tests' own bench files are.
std::string testBench(const std::string &name);

} // namespace shelltest
