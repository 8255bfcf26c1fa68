// Small files of proposals in the state folder (the last work conditions,
// the serial last given at an address): what the operator typed, offered
// again at the next run. Losing one costs nothing but the proposal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lab {

// The file's lines; none when it is not there.
std::vector<std::string> stateLines(const std::string &name);
// Written beside and renamed over, so a reader never sees half of it; a
// folder that cannot be written is passed over.
void keepStateLines(const std::string &name, const std::vector<std::string> &lines);

// One line as typed, for a report line or a file of lines: control
// characters become blanks, blanks around go, and at most `longest` bytes
// stay, never cut inside a UTF-8 sequence.
std::string oneLine(const std::string &text, std::size_t longest);

} // namespace lab
