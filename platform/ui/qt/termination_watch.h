// The window's side of a termination signal: the event loop wakes on the
// signal's pipe, and every dialog still open is closed unanswered, so that
// the program, back in its own loop, can end in order.
#pragma once

#include <memory>

class QSocketNotifier;

namespace ui::qt {

class TerminationWatch {
public:
    // Watches nothing when the signals are not watched (tv::terminationNotifier() < 0).
    TerminationWatch();
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch &) = delete;
    TerminationWatch &operator=(const TerminationWatch &) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace ui::qt
