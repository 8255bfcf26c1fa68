#include "platform/ui/qt/busy_painter.h"

#include <QCoreApplication>

namespace ui::qt {

namespace {

constexpr qint64 frameMs = 16;
// A wait this long holds a paint without running late.
constexpr double roomForPaint = 0.004;

} // namespace

BusyPainter::BusyPainter(bool enabled) : enabled_(enabled)
{
    sincePaint_.start();
    sinceWait_.start();
    Model::instance().addObserver(this);
}

BusyPainter::~BusyPainter() { Model::instance().removeObserver(this); }

BusyPainter::OwnLoop::~OwnLoop()
{
    if (--painter_.ownLoops_ == 0)
        painter_.overdue_ = true; // a dialog just closed leaves its place to redraw
}

void BusyPainter::atWait(double secondsLeft)
{
    sinceWait_.restart();
    if (!busy())
        return;
    const qint64 since = sincePaint_.elapsed();
    if (overdue_ || (since >= frameMs && (secondsLeft >= roomForPaint || since >= 2 * frameMs)))
        paint();
}

// Changes are painted at the program's next wait; only work that does not
// wait for two frames gets painted from here.
void BusyPainter::changed()
{
    if (busy() && sincePaint_.elapsed() >= 2 * frameMs && sinceWait_.elapsed() >= 2 * frameMs)
        paint();
}

void BusyPainter::paintNow()
{
    if (busy())
        paint();
    else
        overdue_ = true;
}

void BusyPainter::paint()
{
    painting_ = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    painting_ = false;
    overdue_ = false;
    sincePaint_.restart();
}

} // namespace ui::qt
