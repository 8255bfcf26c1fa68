// The report's section "С предыдущей калибровки": the module's drift since
// its previous job in the results database, given as plain data by the
// program, which reads it.
#pragma once

#include <string>

#include "panel/history/history.h"

namespace report {

std::string sinceLastSection(const history::SinceLast &since);

} // namespace report
