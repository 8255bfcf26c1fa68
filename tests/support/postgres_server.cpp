#include "tests/support/postgres_server.h"

#include <glob.h>
#include <grp.h>
#include <pwd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "panel/database/connection.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

constexpr char superuser[] = "tarvo";

// The newest installed server's programs: /usr/lib/postgresql/<version>/bin.
std::string serverPrograms()
{
    glob_t found{};
    std::string best;
    int bestVersion = -1;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i) {
            const fs::path initdb = found.gl_pathv[i];
            const fs::path bin = initdb.parent_path();
            const int version = std::atoi(bin.parent_path().filename().c_str());
            if (version > bestVersion && fs::exists(bin / "pg_ctl") && fs::exists(bin / "postgres")) {
                bestVersion = version;
                best = bin.string();
            }
        }
    }
    globfree(&found);
    return best;
}

// The user the server runs as: ourselves, unless we are root.
const passwd *serverUser()
{
    if (geteuid() != 0)
        return nullptr;
    for (const char *name : {"postgres", "nobody"})
        if (const passwd *user = getpwnam(name))
            return user;
    return nullptr;
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A TCP port on the loopback address no one listens on now.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace

std::string PostgresServer::unavailable()
{
    if (serverPrograms().empty())
        return "no PostgreSQL server programs in /usr/lib/postgresql/*/bin (Debian package postgresql)";
    if (geteuid() == 0 && !serverUser())
        return "running as root with neither a postgres nor a nobody user to run the server as";
    return {};
}

PostgresServer::PostgresServer() : PostgresServer(Options{}) {}

PostgresServer::PostgresServer(Options options)
{
    bin_ = serverPrograms();
    if (bin_.empty()) {
        problem_ = unavailable();
        return;
    }
    std::string pattern = "/tmp/tarvo-pg-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        problem_ = "cannot make a temporary folder";
        return;
    }
    folder_ = pattern;
    if (const passwd *user = serverUser()) {
        if (chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            problem_ = "cannot give " + folder_ + " to the server's user";
            return;
        }
    }
    std::string auth = "-A trust";
    if (options.password) {
        password_ = "Pw-" + std::to_string(getpid()) + "-x7Q";
        const fs::path file = fs::path(folder_) / "superuser-password";
        std::ofstream(file) << password_ << "\n";
        if (const passwd *user = serverUser()) [[maybe_unused]]
            const int ignored = chown(file.c_str(), user->pw_uid, user->pw_gid);
        auth = "--auth-local=scram-sha-256 --pwfile=" + file.string();
    }
    if (!run("initdb", "-D " + folder_ + "/data -U " + superuser + " " + auth + " --no-sync -E UTF8 --locale=C")) {
        problem_ = "initdb failed: " + log();
        return;
    }
    std::ofstream conf(fs::path(folder_) / "data" / "postgresql.conf", std::ios::app);
    conf << "unix_socket_directories = '" << folder_ << "'\nfsync = off\n";
    if (options.tlsName.empty()) {
        conf << "listen_addresses = ''\n";
    } else {
        port_ = freePort();
        if (port_ == 0 || !makeCertificates(options.tlsName)) {
            problem_ = "cannot make the server's certificate (openssl) or find a free port";
            return;
        }
        conf << "listen_addresses = '127.0.0.1'\nport = " << port_ << "\nssl = on\nssl_cert_file = '" << folder_
             << "/server.crt'\nssl_key_file = '" << folder_ << "/server.key'\n";
    }
    conf.close();
    if (!start())
        problem_ = "the server did not start: " + log();
}

PostgresServer::~PostgresServer()
{
    if (running_) {
        freeze(false);
        run("pg_ctl", "stop -w -m immediate -D " + folder_ + "/data");
    }
    std::error_code ignored;
    if (!folder_.empty())
        fs::remove_all(folder_, ignored);
}

// One of the server's programs, as the server's user, its output in the log;
// whether it succeeded. Arguments are split at blanks: the test's paths have none.
bool PostgresServer::run(const std::string &program, const std::string &args)
{
    std::vector<std::string> words{bin_ + "/" + program};
    std::istringstream split(args);
    for (std::string word; split >> word;)
        words.push_back(word);
    const std::string logFile = folder_ + "/programs.log";
    const passwd *user = serverUser();
    const pid_t child = fork();
    if (child == 0) {
        if (user && (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0))
            _exit(126);
        if (chdir(folder_.c_str()) != 0 || !freopen(logFile.c_str(), "a", stdout) ||
            !freopen(logFile.c_str(), "a", stderr))
            _exit(126);
        setenv("LC_ALL", "C", 1);
        std::vector<char *> argv;
        argv.reserve(words.size() + 1);
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PostgresServer::start()
{
    running_ = run("pg_ctl", "start -w -t 60 -D " + folder_ + "/data -l " + folder_ + "/server.log");
    return running_;
}

bool PostgresServer::stop()
{
    freeze(false);
    const bool stopped = run("pg_ctl", "stop -w -t 60 -m fast -D " + folder_ + "/data");
    running_ = running_ && !stopped;
    return stopped;
}

// The postmaster first, so that it starts no new process meanwhile, then
// its children (each in a session of its own).
void PostgresServer::freeze(bool frozen)
{
    std::ifstream pidFile(fs::path(folder_) / "data" / "postmaster.pid");
    long postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0)
        return;
    const int signal = frozen ? SIGSTOP : SIGCONT;
    kill(static_cast<pid_t>(postmaster), signal);
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/proc", ec)) {
        const std::string stat = readFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long parent = 0;
        if (fields >> state >> parent && parent == postmaster)
            kill(static_cast<pid_t>(std::atol(entry.path().filename().c_str())), signal);
    }
}

std::string PostgresServer::conninfo(const std::string &database) const
{
    return "host=" + folder_ + (port_ ? " port=" + std::to_string(port_) : std::string()) + " dbname=" + database +
        " user=" + superuser;
}

// An authority and a certificate it signed for name, with openssl; the key
// the server's user's alone, as the server demands.
bool PostgresServer::makeCertificates(const std::string &name)
{
    const std::string f = folder_;
    std::ofstream(f + "/san.ext") << "subjectAltName=DNS:" << name << "\n";
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commands = "cd " + f + " && openssl req -x509 " + key +
        " -keyout ca.key -out ca.crt -days 2 -subj /CN=tarvo-test-ca" + " && openssl req " + key +
        " -keyout server.key -out server.csr -subj /CN=" + name +
        " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2" +
        " -extfile san.ext";
    if (std::system(("(" + commands + ") >> " + f + "/programs.log 2>&1").c_str()) != 0)
        return false;
    ::chmod((f + "/server.key").c_str(), 0600);
    if (const passwd *user = serverUser())
        for (const char *file : {"/server.key", "/server.crt"})
            if (chown((f + file).c_str(), user->pw_uid, user->pw_gid) != 0)
                return false;
    return true;
}

std::string PostgresServer::createDatabase(const std::string &name)
{
    std::string admin = conninfo("postgres");
    if (!password_.empty())
        admin += " password=" + password_;
    db::openPostgres(admin, 10)->exec("CREATE DATABASE " + name);
    return conninfo(name);
}

std::string PostgresServer::log() const
{
    return readFile(fs::path(folder_) / "programs.log") + readFile(fs::path(folder_) / "server.log");
}

} // namespace testsupport
