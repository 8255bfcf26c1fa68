// The program's own panels for the window tests: loaded by the program's
// start-up code and built by its message panel and selection dialog, with a
// do-nothing callback bound to every name the description file uses, so that
// the tests see what the window does, not what the program does.
#pragma once

#include <string>
#include <vector>

namespace ui::qt::test::program {

// Binds the do-nothing callbacks; 0, or a UiError with *error saying why.
int registerNullCallbacks(std::string *error);

struct ProgramPanels {
    int mp = 0, cp = 0, pp = 0, about = 0, vp = 0, er = 0, selftest = 0, chlp = 0;
    int tab = 0; // the tab control made from the canvas of MP
};

// The panels as the program loads them at start, the notice and the dialog
// forgotten as at a new start; 0, or UIE_BAD_RESOURCE
// with lastErrorText() saying why.
int loadProgramPanels(ProgramPanels *out);

// The notice with this text, shown; its panel.
int buildNotice(const std::string &text);
// The selection dialog listing these entries, shown; its panel.
int buildSelectionDialog(const std::string &title, const std::vector<std::string> &entries);

} // namespace ui::qt::test::program
