// `p_tarvo --history [SERIAL]` and `--export-history FILE.csv`: the jobs of
// one module or of all, on the terminal or into a CSV file, with no display
// and no bench.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "panel/database/connection.h"

namespace history {

struct HistoryRequest {
    bool print = false;     // the table on the terminal
    std::string module;     // empty: every module
    std::string exportPath; // empty: no CSV file
    bool force = false;     // an existing regular file may be replaced
};

using Opener = std::function<std::unique_ptr<db::Connection>()>;

// The exit status: 0 done, 1 when the database could not be read or the
// file not written.
int runHistory(const HistoryRequest &request, std::ostream &out, std::ostream &err, const Opener &open);

} // namespace history
