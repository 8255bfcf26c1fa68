// The shared whole-program runner, with this folder's benches, noting every
// selection dialog shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "interfaces/visa.h"
#include "tests/support/program_run.h"

namespace gaugetest {

// A selection dialog as it came up, with the multimeter sessions at that moment.
struct DialogShown {
    std::string title;
    ViSession hp1412 = 0, hp3458 = 0, voltra = 0, voltrix = 0, mvoltrix = 0, carrier = 0;
};

struct RunResult : testsupport::ProgramRun {
    std::vector<DialogShown> dialogs;
    std::vector<std::string> titles() const;
};

using testsupport::countOf;

// bench: a file of tests/gauge/benches, a path, or "none". Makes a fresh
// working and state folder and enters it.
void prepareBench(const std::string &bench);
// whenRunning, if given, runs once the program has started (at its first wait
// for the operator), e.g. to put a stand-in into the layer's pointers.
// atScriptEnd, if given, runs when the script has ended and the program waits
// for more: the state as the script left it, before the shut-down that every
// way out of the run goes through.
RunResult runProgram(const std::string &script, std::function<void()> whenRunning = {},
                     std::function<void()> atScriptEnd = {});

} // namespace gaugetest
