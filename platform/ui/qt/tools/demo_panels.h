// The program's panels without the program: every callback the description
// file names is bound to one that does nothing, the fixed panels are loaded
// as the program loads them at start, and the two panels the program builds
// in code are built the same way. For pictures and tests of the window.
#pragma once

#include <string>
#include <vector>

namespace ui::demo {

// Binds a do-nothing callback to every control and menu callback name the
// file uses. Returns 0, or a UiError with *error saying why.
int registerNullCallbacks(const std::string &uirPath, std::string *error);

struct ProgramPanels {
    int mp = 0, cp = 0, pp = 0, about = 0, vp = 0, er = 0, selftest = 0, chlp = 0;
    int tab = 0;   // the tab control made from the canvas of MP
};

// Loads the fixed panels, makes the tab control with its two sheets and
// sets the start look (table marks, the lid over the automatic-calibration
// group, the channel labels). Returns 0 or the first failing call's UiError.
int loadProgramPanels(const std::string &uirPath, ProgramPanels *out);

// The notice panel "MSGP" with the text shown; returns its handle.
int buildNotice(const std::string &text);
// The instrument selection dialog "SI" listing the entries; returns its handle.
int buildSelectionDialog(const std::string &title, const std::vector<std::string> &entries);

} // namespace ui::demo
