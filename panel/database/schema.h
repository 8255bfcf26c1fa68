// The results database's tables, numbered by version. A database is brought
// up to this program's version when opened; one that is newer than the
// program is left alone and refused.
#pragma once

#include "panel/database/connection.h"

namespace db {

// The version this program writes.
constexpr int schemaVersion = 2;

// Creates the tables or applies the missing steps, each step in one
// transaction (two programs starting at once take turns). Throws db::Error:
// Refused for a database of a newer version. upTo: an older version, to
// make a database as an older program left it.
void migrate(Connection &connection, int upTo = schemaVersion);

// The version the database holds; 0 for an empty one.
int versionOf(Connection &connection);

// For a reader, who needs no right to create: the tables are there and of
// this program's version, checked without changing anything. Throws
// db::Error (Refused) saying what is wrong.
void checkReadable(Connection &connection);

} // namespace db
