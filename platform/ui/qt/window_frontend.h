// The operator at the window: waits on the Qt event loop, answers pop-ups
// in Qt dialogs, shows the wait cursor, and keeps the window painted while
// the program is busy.
#pragma once

#include <memory>

#include "platform/ui/frontend.h"
#include "platform/ui/qt/busy_painter.h"

class QSocketNotifier;

namespace ui::qt {

class Projection;

class WindowFrontend : public Frontend {
public:
    explicit WindowFrontend(Projection &projection);
    ~WindowFrontend() override;

    bool waitForInput(double timeoutSeconds) override;
    void pumpInput() override;

    int messagePopup(const std::string &title, const std::string &message) override;
    int confirmPopup(const std::string &title, const std::string &message) override;
    int yesNoPopup(const std::string &title, const std::string &message) override;
    int yesNoAllPopup(const std::string &title, const std::string &message, const std::string &allLabel) override;
    int fileSelectPopup(const FileSelectOptions &options, std::string *path) override;

    void whileBusy(double secondsLeft) override;
    void takeInputGivenMeanwhile() override;
    void setWaitCursor(bool on) override;
    void quit(int code) override;

private:
    // With an allLabel, a third button between yes and no answers "yes for all" (2).
    int question(const std::string &title, const std::string &message, const std::string &allLabel = {});

    Projection &projection_;
    BusyPainter painter_;
    bool waitCursorShown_ = false;
    bool quitting_ = false;
    // Wakes the event loop for work posted from another thread.
    std::unique_ptr<QSocketNotifier> postedWork_;
};

} // namespace ui::qt
