/*
 * Implements the Connection interface on an SQLite file. exec and query both take their compiled
 * statement from a cache keyed by the SQL text, wrap it in a Statement for one run, bind the
 * values and step it to the end; query also copies out each row. The wrapper resets the statement
 * when it goes out of scope, so the cache can hand it out again. SQLite's error codes pass through
 * failureOf, which sorts them into the kinds of failure a caller can act on.
 */
#include <sqlite3.h>

#include <map>
#include <string>

#include "panel/database/connection.h"

namespace db {
namespace {

// Groups SQLite codes by what the caller can do about them; a code not listed counts as refused.
Failure failureOf(int code)
{
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff is 5, SQLITE_BUSY. Without the mask it would fall through to Refused.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL: return Failure::Locked; // the write-ahead log's locks contended too long
    case SQLITE_FULL: return Failure::Full;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_PERM: return Failure::Unavailable;
    // Not a database (SQLITE_NOTADB, SQLITE_CORRUPT) stays so: no retry mends it.
    default: return Failure::Refused;
    }
}

// A prepared statement of the connection's cache, reset for its next use
// when the run ends.
class Statement {
public:
    Statement(sqlite3 *handle, sqlite3_stmt *statement) : handle_(handle), statement_(statement) {}
    // Runs on an exception too, so a run that fails midway leaves no half-stepped statement in the
    // cache. Resetting alone keeps the bound values, hence the second call.
    ~Statement()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // $1, $2, ... by name, so one text serves both engines.
    void bind(const Values &params)
    {
        for (std::size_t i = 0; i < params.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            // Value i belongs to parameter i + 1: params[0] is bound to $1. Index 0 means the text
            // has no such name, so a surplus value is an error, while a parameter without a value
            // stays null.
            const int index = sqlite3_bind_parameter_index(statement_, name.c_str());
            if (index == 0)
                throw Error(Failure::Refused, "statement has no parameter " + name);
            int code = SQLITE_OK;
            const Value &value = params[i];
            if (const auto *n = std::get_if<std::int64_t>(&value))
                code = sqlite3_bind_int64(statement_, index, *n);
            else if (const auto *d = std::get_if<double>(&value))
                code = sqlite3_bind_double(statement_, index, *d);
            else if (const auto *s = std::get_if<std::string>(&value))
                code = sqlite3_bind_text(statement_, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else
                code = sqlite3_bind_null(statement_, index);
            if (code != SQLITE_OK)
                throw Error(failureOf(code), sqlite3_errmsg(handle_));
        }
    }

    // One step: true while it gives a row.
    bool step()
    {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW)
            return true;
        if (code == SQLITE_DONE)
            return false;
        throw Error(failureOf(sqlite3_extended_errcode(handle_)), sqlite3_errmsg(handle_));
    }

    Row row() const
    {
        Row row;
        const int columns = sqlite3_column_count(statement_);
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            // SQLite types each value, not the column, so the type is asked anew for every cell.
            switch (sqlite3_column_type(statement_, c)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement_, c)));
                break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement_, c)); break;
            case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
            // Text and blobs both end here. The length comes from sqlite3_column_bytes, asked
            // after the text conversion, so zero bytes inside the value are kept.
            default: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement_, c));
                row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, c))));
            }
            }
        }
        return row;
    }

private:
    // Neither pointer is owned: the connection closes the handle and finalizes the statement.
    sqlite3 *handle_;
    sqlite3_stmt *statement_;
};

class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string &path, int busyMs, bool readOnly = false) : path_(path)
    {
        const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking, so one connection must not be used
        // by two threads at once.
        const int code = sqlite3_open_v2(path.c_str(), &handle_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (code != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and must be
            // closed. The text is copied first because closing frees it; a null handle leaves only
            // the code's general text.
            const std::string why = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code);
            sqlite3_close(handle_);
            throw Error(Failure::Unavailable, path + ": " + why);
        }
        sqlite3_extended_result_codes(handle_, 1);
        // A locked database is waited for up to busyMs milliseconds before SQLITE_BUSY comes back.
        sqlite3_busy_timeout(handle_, busyMs);
        if (readOnly)
            return;
        try {
            // Each event commits on its own: the write-ahead log makes that
            // cheap, and a program that dies loses nothing committed.
            query("PRAGMA journal_mode=WAL", {});
            exec("PRAGMA synchronous=NORMAL", {});
            // SQLite keeps this setting per connection, not in the file, so it is set at each
            // opening for writing.
            exec("PRAGMA foreign_keys=ON", {});
        } catch (...) {
            sqlite3_close(handle_);
            throw;
        }
    }
    ~SqliteConnection() override
    {
        // Statements go first: sqlite3_close refuses to close a handle that still has unfinalized
        // ones.
        for (auto &[sql, statement] : prepared_)
            sqlite3_finalize(statement);
        sqlite3_close(handle_);
    }

    Engine engine() const override { return Engine::Sqlite; }
    std::string where() const override { return path_; }

    void exec(std::string_view sql, const Values &params) override
    {
        Statement statement(handle_, prepared(sql));
        statement.bind(params);
        while (statement.step()) {
        }
    }

    std::vector<Row> query(std::string_view sql, const Values &params) override
    {
        Statement statement(handle_, prepared(sql));
        statement.bind(params);
        std::vector<Row> rows;
        while (statement.step())
            rows.push_back(statement.row());
        return rows;
    }

    // Takes the write lock at once, so waiting for another writer happens here and not at the
    // first write inside the transaction.
    void begin() override { exec("BEGIN IMMEDIATE", {}); }
    bool alive() const override { return true; }

private:
    // Statements are few and run for every event: prepared once.
    sqlite3_stmt *prepared(std::string_view sql)
    {
        const auto found = prepared_.find(sql);
        if (found != prepared_.end())
            return found->second;
        sqlite3_stmt *statement = nullptr;
        const int code = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
        if (code != SQLITE_OK)
            throw Error(failureOf(sqlite3_extended_errcode(handle_)), sqlite3_errmsg(handle_));
        if (statement == nullptr) // nothing but white space
            throw Error(Failure::Refused, "empty statement");
        prepared_.emplace(std::string(sql), statement);
        return statement;
    }

    std::string path_;
    sqlite3 *handle_ = nullptr;
    // Owns the statements until the destructor. std::less<> lets a string_view be looked up
    // without building a string.
    std::map<std::string, sqlite3_stmt *, std::less<>> prepared_;
};

} // namespace

std::unique_ptr<Connection> openSqlite(const std::string &path, int busyMs)
{
    return std::make_unique<SqliteConnection>(path, busyMs);
}

// Opens without creating: a file that is not there throws Unavailable. Locks are waited for up to
// one second.
std::unique_ptr<Connection> openSqliteToRead(const std::string &path)
{
    return std::make_unique<SqliteConnection>(path, 1000, true);
}

} // namespace db
