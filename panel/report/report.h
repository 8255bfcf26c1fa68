// The verification report of a job as a PDF: the job's header, every series
// with its chart and every row, and as found against as left.
#pragma once

#include <string>

#include "panel/results/journal.h"

namespace report {

// Written whole or not at all; *problem says why not.
bool writePdf(const results::Job &job, const std::string &path, std::string *problem);

} // namespace report
