// What the scripted operator's transcript follows in this program.
#pragma once

namespace ui {
class ScriptedOperator;
}

// The status line, the wait notice and the on-screen protocol: what the
// operator sees change while the program works, and what a script's `when`
// lines wait for.
void watchProgramTexts(ui::ScriptedOperator &op);
