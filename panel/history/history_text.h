// The jobs of a history as the terminal shows them (a table of aligned
// columns) and as a CSV file (the results files' style: RFC 4180, every
// field quoted, CR LF, one header line).
#pragma once

#include <string>
#include <vector>

#include "panel/history/history.h"

namespace history {

// Columns padded to the widest text in characters on the screen, not bytes.
std::string tableText(const std::vector<JobEntry> &jobs);
std::string csvText(const std::vector<JobEntry> &jobs);

// Written to a temporary file beside path and renamed over it: the file is
// there whole, or as it was before. False with *problem saying why.
bool writeCsvFile(const std::string &path, const std::vector<JobEntry> &jobs, std::string *problem);

// Columns a text takes on a terminal: UTF-8 decoded, combining marks none,
// wide East Asian characters two.
std::size_t screenWidth(const std::string &text);

// "pass", "fail", "incomplete", "empty" of a stored series verdict; "—" for none.
std::string shortVerdict(const std::string &stored);

} // namespace history
