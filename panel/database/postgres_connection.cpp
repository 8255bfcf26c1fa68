// The PostgreSQL connection over libpq. Every wait on the server has an end:
// connecting, sending and each answer are bounded by the connection's time
// and can be interrupted from another thread, so a server that hangs never
// holds the program beyond that.
#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/database/connection.h"
#include "panel/database/location.h"
#include "platform/core/number_text.h"

namespace db {
namespace {

using Clock = std::chrono::steady_clock;

// Type numbers of pg_type, fixed since the first versions of the server.
constexpr unsigned boolType = 16, int8Type = 20, int2Type = 21, int4Type = 23, float4Type = 700, float8Type = 701,
                   numericType = 1700;

// What a server error's SQLSTATE says about trying again.
Failure failureOfState(const char *state)
{
    if (!state)
        return Failure::Unavailable; // the client lost the server: no SQLSTATE
    const std::string s = state;
    if (s == "53100")
        return Failure::Full; // disk_full
    if (s == "55P03" || s == "40001" || s == "40P01")
        return Failure::Locked; // lock_not_available, serialization_failure, deadlock_detected
    // connection_exception, insufficient_resources, operator_intervention
    // (a server shutting down, a statement timed out), a read-only standby
    if (s.rfind("08", 0) == 0 || s.rfind("53", 0) == 0 || s.rfind("57", 0) == 0 || s == "25006")
        return Failure::Unavailable;
    return Failure::Refused;
}

// The message of libpq without its trailing line end.
std::string messageOf(const char *text)
{
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "no answer from the server" : message;
}

std::string doubleText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    return tv::exactText(value);
}

// The server's text of a real: a decimal number, or one of its words for
// what is not finite.
double realOf(const char *text)
{
    const std::string_view word(text);
    if (word == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (word == "Infinity" || word == "-Infinity")
        return word.front() == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return tv::readNumber(word).value_or(std::numeric_limits<double>::quiet_NaN());
}

Value valueOf(const PGresult *result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return std::monostate{};
    const char *text = PQgetvalue(result, row, column);
    switch (PQftype(result, column)) {
    case int2Type:
    case int4Type:
    case int8Type: return static_cast<std::int64_t>(tv::readInteger(text).value_or(0));
    case boolType: return std::int64_t{text[0] == 't' ? 1 : 0};
    case float4Type:
    case float8Type:
    case numericType: return realOf(text);
    default: return std::string(text, static_cast<std::size_t>(PQgetlength(result, row, column)));
    }
}

class Result {
public:
    explicit Result(PGresult *result = nullptr) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    Result(Result &&other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Result &operator=(Result &&other) noexcept
    {
        std::swap(result_, other.result_);
        return *this;
    }
    PGresult *get() const { return result_; }

private:
    PGresult *result_;
};

// A pipe another thread writes one byte into to end a wait.
class Interruption {
public:
    Interruption()
    {
        if (pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0)
            ends_[0] = ends_[1] = -1;
    }
    ~Interruption()
    {
        for (int fd : ends_)
            if (fd >= 0)
                ::close(fd);
    }
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    void raise() noexcept
    {
        raised_.store(true);
        if (ends_[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(ends_[1], &byte, 1);
        }
    }
    bool raised() const { return raised_.load(); }
    int fd() const { return ends_[0]; }

private:
    int ends_[2] = {-1, -1};
    std::atomic<bool> raised_{false};
};

class PostgresConnection final : public Connection {
public:
    PostgresConnection(const std::string &conninfo, int timeoutSeconds)
        : shown_(conninfoShown(conninfo)), timeout_(std::chrono::seconds(timeoutSeconds < 1 ? 1 : timeoutSeconds))
    {
        // The string is taken as it is (dbname expanded); ours come after it
        // and win: the time bound is the program's, not the address's.
        const std::string connectTimeout = std::to_string(timeoutSeconds < 2 ? 2 : timeoutSeconds);
        const char *keys[] = {"dbname", "connect_timeout", "fallback_application_name", nullptr};
        const char *values[] = {conninfo.c_str(), connectTimeout.c_str(), "p_tarvo", nullptr};
        connection_ = PQconnectStartParams(keys, values, 1);
        if (!connection_)
            throw Error(Failure::Unavailable, "libpq: out of memory");
        // The server's notices ("already exists, skipping") are not the operator's.
        PQsetNoticeProcessor(
            connection_, [](void *, const char *) {}, nullptr);
        try {
            connect();
            if (PQsetnonblocking(connection_, 1) != 0)
                throw Error(Failure::Unavailable, messageOf(PQerrorMessage(connection_)));
            // A lock held elsewhere (Locked), then a statement the server
            // cannot finish, ends on the server before the program stops
            // waiting (at the time and two seconds).
            const long seconds = timeout_.count();
            exec("SET lock_timeout = '" + std::to_string(seconds) + "s'", {});
            exec("SET statement_timeout = '" + std::to_string(seconds + 1) + "s'", {});
        } catch (...) {
            PQfinish(connection_);
            throw;
        }
    }
    ~PostgresConnection() override { PQfinish(connection_); }

    Engine engine() const override { return Engine::Postgres; }
    std::string where() const override { return shown_; }

    void exec(std::string_view sql, const Values &params) override { run(sql, params, nullptr); }

    std::vector<Row> query(std::string_view sql, const Values &params) override
    {
        std::vector<Row> rows;
        run(sql, params, &rows);
        return rows;
    }

    void begin() override { exec("BEGIN", {}); }

    bool alive() const override { return !broken_ && PQstatus(connection_) == CONNECTION_OK; }

    void interrupt() noexcept override { interruption_.raise(); }

private:
    // The socket ready for what libpq asked, or the connection given up.
    // Until the socket is ready for one of events (POLLIN, POLLOUT); which it is.
    short await(short events, Clock::time_point deadline)
    {
        for (;;) {
            if (interruption_.raised())
                fail("interrupted: the program stopped waiting for the server");
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                fail("no answer from the server within " + std::to_string(timeout_.count()) + " s");
            pollfd fds[2] = {{PQsocket(connection_), events, 0}, {interruption_.fd(), POLLIN, 0}};
            const int ready = ::poll(fds, interruption_.fd() >= 0 ? 2 : 1, static_cast<int>(left));
            if (ready < 0 && errno != EINTR)
                fail(std::string("poll: ") + std::strerror(errno));
            if (ready > 0 && fds[0].revents != 0)
                return fds[0].revents;
        }
    }

    [[noreturn]] void fail(const std::string &why)
    {
        broken_ = true;
        throw Error(Failure::Unavailable, why);
    }

    void connect()
    {
        const Clock::time_point deadline = Clock::now() + timeout_;
        PostgresPollingStatusType status = PGRES_POLLING_WRITING;
        while (status != PGRES_POLLING_OK) {
            if (status == PGRES_POLLING_FAILED || PQstatus(connection_) == CONNECTION_BAD)
                throw Error(Failure::Unavailable, messageOf(PQerrorMessage(connection_)));
            await(status == PGRES_POLLING_WRITING ? POLLOUT : POLLIN, deadline);
            status = PQconnectPoll(connection_);
        }
    }

    // Statements with parameters are prepared once per connection; the
    // server infers each parameter's type from where it stands.
    const std::string *prepared(std::string_view sql, int count, Clock::time_point deadline)
    {
        const auto found = prepared_.find(sql);
        if (found != prepared_.end())
            return &found->second;
        std::string name = "s" + std::to_string(prepared_.size() + 1);
        const std::string text(sql);
        if (!PQsendPrepare(connection_, name.c_str(), text.c_str(), count, nullptr))
            lost();
        collect(deadline, nullptr);
        return &prepared_.emplace(text, std::move(name)).first->second;
    }

    void run(std::string_view sql, const Values &params, std::vector<Row> *rows)
    {
        if (broken_ || PQstatus(connection_) != CONNECTION_OK)
            fail("the connection to the server was lost");
        const Clock::time_point deadline = Clock::now() + timeout_ + std::chrono::seconds(2);
        int sent = 0;
        if (params.empty()) {
            sent = PQsendQuery(connection_, std::string(sql).c_str());
        } else {
            std::vector<std::string> texts(params.size());
            std::vector<const char *> values(params.size(), nullptr);
            for (std::size_t i = 0; i < params.size(); ++i) {
                if (const auto *n = std::get_if<std::int64_t>(&params[i]))
                    texts[i] = std::to_string(*n);
                else if (const auto *d = std::get_if<double>(&params[i]))
                    texts[i] = doubleText(*d);
                else if (const auto *s = std::get_if<std::string>(&params[i]))
                    texts[i] = *s;
                else
                    continue; // NULL
                values[i] = texts[i].c_str();
            }
            const int count = static_cast<int>(params.size());
            const std::string *name = prepared(sql, count, deadline);
            sent = PQsendQueryPrepared(connection_, name->c_str(), count, values.data(), nullptr, nullptr, 0);
        }
        if (!sent)
            lost();
        collect(deadline, rows);
    }

    [[noreturn]] void lost()
    {
        const std::string why = messageOf(PQerrorMessage(connection_));
        broken_ = PQstatus(connection_) != CONNECTION_OK;
        throw Error(broken_ ? Failure::Unavailable : Failure::Refused, why);
    }

    // Sends what is queued and reads every result of the statement; the
    // first error among them is thrown once all are read.
    void collect(Clock::time_point deadline, std::vector<Row> *rows)
    {
        for (;;) {
            const int flushed = PQflush(connection_);
            if (flushed < 0)
                lost();
            if (flushed == 0)
                break;
            // The server may answer before it takes all we send (a notice, an
            // error): its input must be read, or both sides wait for the other.
            if ((await(POLLIN | POLLOUT, deadline) & POLLIN) && !PQconsumeInput(connection_))
                lost();
        }
        std::optional<Error> error;
        for (;;) {
            while (PQisBusy(connection_)) {
                await(POLLIN, deadline);
                if (!PQconsumeInput(connection_))
                    lost();
            }
            Result result(PQgetResult(connection_));
            if (!result.get())
                break;
            const ExecStatusType status = PQresultStatus(result.get());
            if (status == PGRES_TUPLES_OK && rows) {
                const int n = PQntuples(result.get()), columns = PQnfields(result.get());
                for (int r = 0; r < n; ++r) {
                    Row row;
                    row.reserve(static_cast<std::size_t>(columns));
                    for (int c = 0; c < columns; ++c)
                        row.push_back(valueOf(result.get(), r, c));
                    rows->push_back(std::move(row));
                }
            } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY &&
                       !error) {
                const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
                Failure failure = failureOfState(state);
                if (PQstatus(connection_) != CONNECTION_OK) {
                    broken_ = true;
                    failure = Failure::Unavailable;
                }
                error.emplace(failure, messageOf(PQresultErrorMessage(result.get())));
            }
        }
        if (PQstatus(connection_) != CONNECTION_OK)
            fail(messageOf(PQerrorMessage(connection_)));
        if (error)
            throw *error;
    }

    PGconn *connection_ = nullptr;
    std::string shown_;
    std::chrono::seconds timeout_;
    bool broken_ = false;
    Interruption interruption_;
    std::map<std::string, std::string, std::less<>> prepared_;
};

} // namespace

std::unique_ptr<Connection> openPostgres(const std::string &conninfo, int timeoutSeconds)
{
    return std::make_unique<PostgresConnection>(conninfo, timeoutSeconds);
}

} // namespace db
