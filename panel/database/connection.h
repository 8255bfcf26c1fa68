// One way to the results database, whichever engine holds it: an embedded
// SQLite file or a PostgreSQL server. Statements are plain SQL common to both
// with parameters written $1, $2, ... and always bound, never pasted in.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db {

// NULL, an integer, a real or a text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Values = std::vector<Value>;
using Row = std::vector<Value>;

// Why a statement failed, as far as the caller can act on it.
enum class Failure {
    Unavailable, // cannot be opened or reached, or the server went away
    Locked,      // another program holds it; try again later
    Full,        // no room left on its disk
    Refused,     // the statement or the data was refused: retrying will not help
};

class Error : public std::runtime_error {
public:
    Error(Failure failure, const std::string &what) : std::runtime_error(what), failure_(failure) {}
    Failure failure() const { return failure_; }
    // Worth trying again later, with the same connection or a new one.
    bool passing() const { return failure_ != Failure::Refused; }

private:
    Failure failure_;
};

enum class Engine { Sqlite, Postgres };

class Connection {
public:
    virtual ~Connection() = default;
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    virtual Engine engine() const = 0;
    // Where it leads, fit to show: the file, or the server and database
    // (never a password).
    virtual std::string where() const = 0;

    // Throws db::Error.
    virtual void exec(std::string_view sql, const Values &params = {}) = 0;
    virtual std::vector<Row> query(std::string_view sql, const Values &params = {}) = 0;

    // One transaction; a write transaction that takes the database's write
    // lock at once, so two writers queue instead of failing half-way.
    virtual void begin() = 0;
    void commit() { exec("COMMIT"); }
    void rollback() noexcept;

    // Whether the connection can still be used (false after the server went away).
    virtual bool alive() const = 0;

    // From any thread: the statement under way, or the next, gives up at
    // once as Unavailable, so that whoever waits for it is not held.
    virtual void interrupt() noexcept {}
};

// Runs work in one transaction: committed when it returns, rolled back when it throws.
template <class Work> void transaction(Connection &connection, Work &&work)
{
    connection.begin();
    try {
        work();
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

// An SQLite file, made if missing; waits up to busyMs for another writer.
std::unique_ptr<Connection> openSqlite(const std::string &path, int busyMs = 250);
// An existing SQLite file, read-only: no lock beyond a reader's, no file made.
std::unique_ptr<Connection> openSqliteToRead(const std::string &path);
// A PostgreSQL server by a libpq connection string ("host=/run/x dbname=tarvo"
// or "postgresql://user@host/db"); gives up connecting after timeoutSeconds.
std::unique_ptr<Connection> openPostgres(const std::string &conninfo, int timeoutSeconds = 3);

// The value of a column read back, for the readers' convenience.
std::string text(const Value &value);     // "" for NULL
std::int64_t integer(const Value &value); // 0 for NULL
double real(const Value &value);          // 0 for NULL
bool isNull(const Value &value);

} // namespace db
