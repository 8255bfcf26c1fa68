// Where the history is read from: the results database the program writes.
#pragma once

#include <memory>

#include "panel/database/connection.h"

namespace history {

// A connection of its own to the program's results database, its tables up
// to date. Throws db::Error (Unavailable when there is none to open).
std::unique_ptr<db::Connection> openResultsDatabase();

} // namespace history
