// Where the history is read from: the results database the program writes.
#pragma once

#include <memory>

#include "panel/database/connection.h"
#include "panel/history/history.h"

namespace history {

// A connection of its own to the program's results database, its tables up
// to date. Throws db::Error (Unavailable when there is none to open).
std::unique_ptr<db::Connection> openResultsDatabase();

// What the report of job says since the previous calibration of its module
// (history_read.h), from the program's results database; a database that
// cannot be read is said so in it.
SinceLast sinceLastCalibration(const results::Job &job, const std::string &currentJobId);

} // namespace history
