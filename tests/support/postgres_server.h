// A real PostgreSQL server of the test's own: a cluster made with initdb in a
// fresh temporary folder, listening only on a Unix socket in that folder (no
// TCP port), stopped and removed with the object. The server refuses to run
// as root, so under root it runs as the packaging's "postgres" user, else as
// "nobody"; the folder is theirs.
#pragma once

#include <string>

namespace testsupport {

class PostgresServer {
public:
    struct Options {
        // Connections need a password (SCRAM); password() gives it.
        bool password = false;
        // Not empty: the server also listens on 127.0.0.1 at a port of its
        // own, with TLS, its certificate made for this name and signed by an
        // authority of the test's own (caFile()).
        std::string tlsName;
    };

    // Why no server can be had here: the PostgreSQL programs are not
    // installed. Empty when they are.
    static std::string unavailable();

    PostgresServer();
    explicit PostgresServer(Options options);
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // Why the server did not start; empty when it runs.
    const std::string &problem() const { return problem_; }

    // A new empty database; its connection string (no password in it).
    std::string createDatabase(const std::string &name);
    std::string conninfo(const std::string &database) const;
    // With tlsName: the TCP port and the authority that signed the certificate.
    int port() const { return port_; }
    std::string caFile() const { return folder_ + "/ca.crt"; }
    const std::string &password() const { return password_; }
    // The socket's folder, the cluster's home.
    const std::string &folder() const { return folder_; }

    // A fast shutdown (sessions ended, like a server taken down for
    // maintenance), and a start on the same cluster. Both wait.
    bool stop();
    bool start();
    // Every process of the server stopped (SIGSTOP) or let go on: a server
    // that hangs, holding its connections open.
    void freeze(bool frozen);
    // The server's log, for a failing test's message.
    std::string log() const;

private:
    bool run(const std::string &program, const std::string &args);
    bool makeCertificates(const std::string &name);

    std::string bin_;
    std::string folder_;
    std::string password_;
    std::string problem_;
    int port_ = 0;
    bool running_ = false;
};

} // namespace testsupport
