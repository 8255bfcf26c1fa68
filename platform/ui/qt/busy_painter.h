// Keeps the window painted while the program works inside a callback and
// processes no events: at the program's waits and, where it does not wait,
// at its changes to the model, at most once a frame. A panel shown or hidden
// and a pop-up just answered are painted at once. Operator input is not taken
// here: it stays queued in the window system until the program next lets
// events run, and reaches the model then, in the order it was given.
#pragma once

#include "platform/ui/model.h"

#include <QElapsedTimer>

namespace ui::qt {

class BusyPainter : public ModelObserver {
public:
    // enabled false: pictures only, nothing on a screen to keep up.
    explicit BusyPainter(bool enabled);
    ~BusyPainter() override;
    BusyPainter(const BusyPainter &) = delete;
    BusyPainter &operator=(const BusyPainter &) = delete;

    // The program waits, secondsLeft of real time.
    void atWait(double secondsLeft);
    // The operator interface runs an event loop of its own (waiting for
    // input, a dialog): everything is processed there. Painting resumes,
    // at once, when the outermost loop ends.
    class OwnLoop {
    public:
        explicit OwnLoop(BusyPainter &painter) : painter_(painter) { ++painter_.ownLoops_; }
        ~OwnLoop();
        OwnLoop(const OwnLoop &) = delete;
        OwnLoop &operator=(const OwnLoop &) = delete;

    private:
        BusyPainter &painter_;
    };

    void panelChanged(int) override { changed(); }
    void panelShown(int) override { paintNow(); }
    void panelHidden(int) override { paintNow(); }
    void controlChanged(int, int, Change) override { changed(); }
    void tableChanged(int, int, Change, TableRows) override { changed(); }
    void popupsChanged() override { paintNow(); }
    void waitCursorChanged(bool) override { changed(); }
    void progressChanged() override { changed(); }
    void busyChanged() override { paintNow(); }

private:
    bool busy() const { return enabled_ && ownLoops_ == 0 && !painting_; }
    void changed();
    void paintNow();
    void paint();

    bool enabled_;
    int ownLoops_ = 0;
    bool painting_ = false;
    bool overdue_ = true; // paint at the very next chance
    QElapsedTimer sincePaint_;
    QElapsedTimer sinceWait_;
};

} // namespace ui::qt
