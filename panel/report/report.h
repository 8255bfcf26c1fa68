// The verification report of a job as a PDF: the job's header, every series
// with its chart and every row, and as found against as left.
#pragma once

#include <string>

#include "panel/history/history.h"
#include "panel/results/journal.h"

namespace report {

// Why a run without a single result gets no report.
inline constexpr char noResultsText[] = "в этой работе программы нет ни одного результата";

// Written whole or not at all, and only for a job with results; *problem
// says why not. *taken: the number the report took, when written.
bool writePdf(const results::Job &job, const std::string &path, std::string *problem, std::string *taken = nullptr);
// With the section on the module's drift since its previous calibration.
bool writePdf(const results::Job &job, const history::SinceLast &since, const std::string &path, std::string *problem,
              std::string *taken = nullptr);

} // namespace report
