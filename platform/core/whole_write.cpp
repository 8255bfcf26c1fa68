#include "platform/core/whole_write.h"

#include <unistd.h>

#include <cerrno>

namespace tv {

bool appendWhole(int fd, std::string_view bytes)
{
    const off_t end = ::lseek(fd, 0, SEEK_END);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int why = n == 0 ? EIO : errno;
        if (end >= 0 && done > 0) {
            // A cut that fails too still reports the write's own reason.
            [[maybe_unused]] const int cut = ::ftruncate(fd, end);
        }
        errno = why;
        return false;
    }
    return true;
}

} // namespace tv
