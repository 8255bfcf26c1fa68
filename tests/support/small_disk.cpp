#include "tests/support/small_disk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

std::string failed(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// Mounts made afterwards stay in this process and its children.
std::string privateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return failed("unshare(CLONE_NEWNS)");
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making the mounts private");
    return {};
}

} // namespace

std::string mountSmallDisk(const std::string &dir, std::size_t bytes)
{
    if (std::string why = privateMounts(); !why.empty())
        return why;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tarvo-small-disk", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return failed("mounting a tmpfs");
    // A working folder entered before the mount would still be the old one.
    if (::chdir(dir.c_str()) != 0)
        return failed("entering the small disk");
    return {};
}

std::string mountReadOnly(const std::string &dir)
{
    if (std::string why = privateMounts(); !why.empty())
        return why;
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return failed("bind-mounting the folder");
    if (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return failed("making the folder read-only");
    if (::chdir(dir.c_str()) != 0)
        return failed("entering the read-only folder");
    return {};
}

int inChild(const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string accidentsUnavailable()
{
    char pattern[] = "/tmp/tarvo-probe-XXXXXX";
    if (!::mkdtemp(pattern))
        return failed("making a folder to try in");
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return failed("pipe");
    const int status = inChild([&] {
        ::close(pipeEnds[0]);
        std::string why = mountSmallDisk(pattern, 4096);
        if (why.empty())
            why = mountReadOnly(pattern);
        if (!why.empty())
            (void)!::write(pipeEnds[1], why.data(), why.size());
        return why.empty() ? 0 : 1;
    });
    ::close(pipeEnds[1]);
    char text[256] = {};
    const ssize_t n = ::read(pipeEnds[0], text, sizeof text - 1);
    ::close(pipeEnds[0]);
    ::rmdir(pattern);
    if (status == 0)
        return {};
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "the probe child failed";
}

} // namespace testsupport
