// Report numbers: TARVO-<year>-<NNNN>, counted in a file in the state folder.
// The file is locked while it is read and rewritten, so two programs at once
// never take the same number; the count starts again at 1 each year.
#pragma once

#include <optional>
#include <string>

namespace lab {

// The state folder: $TARVO_STATE_DIR, else $XDG_STATE_HOME/tarvo, else
// ~/.local/state/tarvo; an override (the command line's, a test's) wins.
std::string stateFolder();
void overrideStateFolder(const std::string &folder);

// The next number of year in folder; nothing when the counter cannot be read
// or written, *problem then says why. A counter file that is not a count is
// refused, never started again from 1.
std::optional<std::string> nextReportNumber(const std::string &folder, int year, std::string *problem);

constexpr char counterFileName[] = "report-counter";

} // namespace lab
