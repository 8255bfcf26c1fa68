// Work other threads hand the program's thread. The queue outlives every
// run and the program itself: a thread may still post while the program ends.
#include "platform/ui/posted_work.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/ui/frontend.h"

namespace ui {

namespace {

struct Posted {
    Posted()
    {
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            ends[0] = ends[1] = -1;
    }
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    std::atomic<bool> any{false};
    int ends[2] = {-1, -1};
};

Posted &posted()
{
    static Posted *queue = new Posted; // never destroyed, see above
    return *queue;
}

} // namespace

void PostCall(std::function<void()> work)
{
    Posted &p = posted();
    {
        std::lock_guard lock(p.mutex);
        p.work.push_back(std::move(work));
        p.any.store(true);
    }
    if (p.ends[1] >= 0) {
        const char byte = 1;
        // A full pipe already says enough.
        [[maybe_unused]] const ssize_t written = ::write(p.ends[1], &byte, 1);
    }
}

bool workPosted() { return posted().any.load(); }

int postedWorkNotifier() { return posted().ends[0]; }

void drainPostedWorkNotifier()
{
    const int fd = posted().ends[0];
    if (fd < 0)
        return;
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}

bool runPostedWork()
{
    Posted &p = posted();
    if (!p.any.load())
        return false;
    drainPostedWorkNotifier();
    bool ran = false;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(p.mutex);
            if (p.work.empty()) {
                p.any.store(false);
                break;
            }
            work = std::move(p.work.front());
            p.work.pop_front();
        }
        ran = true;
        work();
    }
    return ran;
}

void dropPostedWork()
{
    Posted &p = posted();
    std::lock_guard lock(p.mutex);
    p.work.clear();
    p.any.store(false);
}

} // namespace ui
