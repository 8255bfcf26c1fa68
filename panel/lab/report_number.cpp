#include "panel/lab/report_number.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "platform/core/environment.h"

namespace lab {

namespace {

std::string &chosenFolder()
{
    static std::string folder;
    return folder;
}

std::string systemError(const std::string &what) { return what + ": " + std::strerror(errno); }

// Closes the descriptor (and with it the lock) however the count ends.
class LockedFile {
public:
    explicit LockedFile(int fd) : fd_(fd) {}
    ~LockedFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

constexpr std::size_t counterTextSize = 64;

} // namespace

std::string stateFolder()
{
    namespace fs = std::filesystem;
    if (!chosenFolder().empty())
        return chosenFolder();
    if (auto dir = tv::environment("TARVO_STATE_DIR"); dir && !dir->empty())
        return *dir;
    if (auto xdg = tv::environment("XDG_STATE_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute())
        return (fs::path(*xdg) / "tarvo").string();
    return (fs::path(tv::environment("HOME").value_or("")) / ".local" / "state" / "tarvo").string();
}

void overrideStateFolder(const std::string &folder) { chosenFolder() = folder; }

std::optional<std::string> nextReportNumber(const std::string &folder, int year, std::string *problem)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (std::filesystem::path(folder) / counterFileName).string();
    LockedFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (file.fd() < 0) {
        *problem = systemError(path);
        return std::nullopt;
    }
    while (::flock(file.fd(), LOCK_EX) != 0)
        if (errno != EINTR) {
            *problem = systemError("lock " + path);
            return std::nullopt;
        }
    char text[counterTextSize] = {};
    const ssize_t got = ::pread(file.fd(), text, sizeof text - 1, 0);
    if (got < 0) {
        *problem = systemError(path);
        return std::nullopt;
    }
    int countedYear = year, count = 0;
    if (got > 0) {
        char tail = 0;
        if (std::sscanf(text, "%d %d%c", &countedYear, &count, &tail) < 2 || (tail != '\0' && tail != '\n') ||
            count < 0 || countedYear < 0) {
            *problem = path + ": not a report counter (\"<year> <last number>\"); left as it is";
            return std::nullopt;
        }
    }
    count = countedYear == year ? count + 1 : 1;
    char line[counterTextSize];
    const int length = std::snprintf(line, sizeof line, "%d %d\n", year, count);
    // Written in place and cut to its length: the lock is on this very file.
    if (::pwrite(file.fd(), line, static_cast<std::size_t>(length), 0) != length ||
        ::ftruncate(file.fd(), length) != 0 || ::fsync(file.fd()) != 0) {
        *problem = systemError(path);
        return std::nullopt;
    }
    char number[counterTextSize];
    std::snprintf(number, sizeof number, "TARVO-%04d-%04d", year, count);
    return std::string(number);
}

} // namespace lab
