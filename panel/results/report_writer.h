// The writer of the verification report. The report is drawn with the
// window's toolkit, which only the program's entry may bring in; it installs
// the writer here, and the menu and the unattended run call it.
#pragma once

#include <string>

#include "panel/results/journal.h"

namespace results {

// True when the report was written, *number then its number (when number
// is given); *problem says why not otherwise.
using ReportWriter = bool (*)(const Job &job, const std::string &path, std::string *problem, std::string *number);

void installReportWriter(ReportWriter writer);
// Null until installed.
ReportWriter reportWriter();

} // namespace results
