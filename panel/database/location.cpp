#include "panel/database/location.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace db {
namespace {

constexpr char sqlitePrefix[] = "sqlite:";
constexpr int sqliteWaitMs = 1000;

std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// Secrets libpq would take from the address itself.
bool secret(const char *keyword)
{
    const std::string k = keyword;
    return k == "password" || k == "sslpassword";
}

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// libpq's own reading of the string; its error text is not kept, as it may
// quote part of a password.
Options parsed(const std::string &conninfo)
{
    char *error = nullptr;
    Options options(PQconninfoParse(conninfo.c_str(), &error), &PQconninfoFree);
    PQfreemem(error);
    return options;
}

std::string quoted(const std::string &value)
{
    if (!value.empty() && value.find_first_of(" \t'\\") == std::string::npos)
        return value;
    std::string text = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "'";
}

// Every host the address names is this machine: a Unix socket (no host, a
// folder, an abstract socket) or a loopback name or address.
bool onThisMachine(const std::string &hosts, const std::string &addresses)
{
    const auto local = [](std::string name) {
        name = trimmed(name);
        return name.empty() || name.front() == '/' || name.front() == '@' || name == "localhost" ||
            name.rfind("127.", 0) == 0 || name == "::1";
    };
    const auto all = [&](const std::string &list) {
        std::size_t at = 0;
        for (;;) {
            const std::size_t comma = list.find(',', at);
            if (!local(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at)))
                return false;
            if (comma == std::string::npos)
                return true;
            at = comma + 1;
        }
    };
    // A host name given is what the server is known, and verified, by.
    return hosts.empty() ? all(addresses) : all(hosts);
}

} // namespace

std::string conninfoShown(const std::string &conninfo)
{
    const Options options = parsed(conninfo);
    if (!options)
        return {};
    std::string text;
    for (const PQconninfoOption *o = options.get(); o->keyword; ++o) {
        if (!o->val || secret(o->keyword))
            continue;
        text += (text.empty() ? "" : " ") + std::string(o->keyword) + "=" + quoted(o->val);
    }
    return text;
}

Location locationOf(const std::string &setting, const std::string &defaultFile)
{
    Location location;
    const std::string given = trimmed(setting);
    auto sqlite = [&](const std::string &file) {
        std::error_code ec;
        location.kind = Location::Kind::Sqlite;
        location.target = std::filesystem::absolute(file, ec).string();
        if (location.target.empty())
            location.target = file;
        location.shown = location.target;
        return location;
    };
    auto unusable = [&](const std::string &why) {
        location.kind = Location::Kind::Unusable;
        location.problem = why;
        return location;
    };
    if (given.empty())
        return sqlite(defaultFile);
    if (given == "none" || given == "NONE" || given == "None")
        return location;
    if (startsWith(given, sqlitePrefix)) {
        const std::string file = trimmed(given.substr(sizeof sqlitePrefix - 1));
        if (file.empty())
            return unusable("после sqlite: не указан файл базы");
        return sqlite(file);
    }
    const bool uri = startsWith(given, "postgresql://") || startsWith(given, "postgres://");
    if (!uri && given.find('=') == std::string::npos)
        return unusable("адрес базы не понят: ожидается none, sqlite:<файл>, строка подключения PostgreSQL "
                        "(host=… dbname=…) или postgresql://…");
    const Options options = parsed(given);
    if (!options)
        return unusable("адрес базы не читается как строка подключения PostgreSQL");
    for (const PQconninfoOption *o = options.get(); o->keyword; ++o)
        if (o->val && o->val[0] != '\0' && secret(o->keyword))
            return unusable("в адресе базы указан пароль, а пароль в адресе не принимается: его место — "
                            "~/.pgpass или файл, названный в PGPASSFILE");
    location.kind = Location::Kind::Postgres;
    location.target = given;
    // A server on another machine is reached over TLS with its certificate
    // checked against the lab's authority and its name, unless the address
    // (or PGSSLMODE) says otherwise; a weaker mode is told, never assumed.
    std::string hosts, addresses, mode;
    for (const PQconninfoOption *o = options.get(); o->keyword; ++o) {
        const std::string keyword = o->keyword;
        if (!o->val)
            continue;
        if (keyword == "host")
            hosts = o->val;
        else if (keyword == "hostaddr")
            addresses = o->val;
        else if (keyword == "sslmode")
            mode = o->val;
    }
    if (mode.empty())
        if (const char *fromEnvironment = std::getenv("PGSSLMODE"))
            mode = fromEnvironment;
    if (!onThisMachine(hosts, addresses)) {
        if (mode.empty()) {
            location.target += uri
                ? (given.find('?') == std::string::npos ? "?" : "&") + std::string("sslmode=verify-full")
                : " sslmode=verify-full";
        } else if (mode != "verify-full") {
            location.weakTls = "sslmode=" + mode;
        }
    }
    location.shown = conninfoShown(location.target);
    return location;
}

std::unique_ptr<Connection> open(const Location &location, int timeoutSeconds)
{
    switch (location.kind) {
    case Location::Kind::Sqlite: {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(location.target).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, ec);
        // Another writer is waited for a while before it counts as trouble.
        return openSqlite(location.target, sqliteWaitMs);
    }
    case Location::Kind::Postgres: return openPostgres(location.target, timeoutSeconds);
    case Location::Kind::None:
    case Location::Kind::Unusable: break;
    }
    throw Error(Failure::Refused, location.problem.empty() ? "no database is named" : location.problem);
}

std::unique_ptr<Connection> openToRead(const Location &location, int timeoutSeconds)
{
    if (location.kind == Location::Kind::Sqlite)
        return openSqliteToRead(location.target);
    return open(location, timeoutSeconds);
}

} // namespace db
