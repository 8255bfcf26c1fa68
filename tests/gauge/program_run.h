// Runs the whole program once, headless, on a simulated bench, with the
// scripted operator and a virtual clock, noting every selection dialog shown.
// Kept free of the shell's header: a helper namespace shares a name with the
// shell's record pointer.
#pragma once

#include <string>
#include <vector>

#include "interfaces/visa.h"

namespace gaugetest {

// A selection dialog as it came up, with the multimeter sessions at that moment.
struct DialogShown {
    std::string title;
    ViSession hp1412 = 0, hp3458 = 0, voltra = 0, voltrix = 0, mvoltrix = 0, carrier = 0;
};

struct RunResult {
    int returned = -99;   // what WinMain returned; -99 when the script stopped it
    std::string stopped;  // why the script stopped the run, empty when it did not
    std::string transcript;
    bool scriptFinished = false;
    std::vector<DialogShown> dialogs;
    std::vector<std::string> titles() const;
};

// bench: a file of tests/gauge/benches, a path, or "none". Makes a fresh
// working and state folder and enters it.
void prepareBench(const std::string &bench);
RunResult runProgram(const std::string &script);
int countOf(const std::string &text, const std::string &piece);

} // namespace gaugetest
