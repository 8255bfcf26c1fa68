// Where the results database is, as the lab's settings or the operator name
// it: "none", "sqlite:<file>", a libpq connection string ("host=/run/pg
// dbname=tarvo") or a postgresql:// URI; nothing named: an SQLite file in
// the state folder. A password is never taken from the address: libpq reads
// it from ~/.pgpass or the file PGPASSFILE names.
#pragma once

#include <memory>
#include <string>

#include "panel/database/connection.h"

namespace db {

struct Location {
    enum class Kind { None, Sqlite, Postgres, Unusable };
    Kind kind = Kind::None;
    std::string target;  // the file, or the connection string as given
    std::string shown;   // fit to show: the file, or the connection string's words without a password
    std::string problem; // Unusable: why, never quoting the address itself
    // Postgres on another machine reached without its certificate verified:
    // the weaker sslmode the address or PGSSLMODE gave; else empty.
    std::string weakTls;
};

// setting: as given, blanks around it ignored; empty gives defaultFile.
Location locationOf(const std::string &setting, const std::string &defaultFile);

// A connection string's or URI's parameters as "key=value" words, without
// any password; empty when libpq cannot read it.
std::string conninfoShown(const std::string &conninfo);

// Opens what the location names (an SQLite file's folder is made first).
// Throws db::Error.
std::unique_ptr<Connection> open(const Location &location, int timeoutSeconds = 3);
// The same for reading only: an SQLite file that must exist, opened
// read-only (an archive copy in a read-only folder reads as well).
std::unique_ptr<Connection> openToRead(const Location &location, int timeoutSeconds = 3);

} // namespace db
