// The operator's side of the run-time: the front end the questions go to,
// one operation at a time, and a signal told while work must finish.
#include "platform/ui/ui_internal.h"

#include "platform/core/clock.h"
#include "platform/core/termination.h"
#include "platform/ui/posted_work.h"

#include <iostream>
#include <string>

namespace ui {

using namespace detail;

namespace {

Frontend *currentFrontend = nullptr;
PictureRenderer *currentRenderer = nullptr;

// Signals seen so far by an operation that always finishes.
int signalsAcknowledged = 0;

// A signal during work that must finish is told at once, on the terminal
// and in the status line, with what is left of the work; the program ends
// after it.
void acknowledgeSignals()
{
    const int signals = tv::terminationSignalCount();
    if (signals <= signalsAcknowledged)
        return;
    const BusyFrame *frame = model().busyFrame();
    if (!frame || !frame->finishes)
        return;
    signalsAcknowledged = signals;
    const Progress &p = model().progress();
    std::string text;
    if (p.active()) {
        text = p.what + " завершается: осталось " + std::to_string(p.total - p.done);
        if (!p.unit.empty())
            text += " " + p.unit;
        if (p.left() >= 0.0)
            text += ", ≈ " + durationText(p.left());
    } else {
        text = "Завершается " + frame->operation;
    }
    if (!frame->interruption.empty())
        text += "; " + frame->interruption;
    std::cerr << text << std::endl;
    model().setStatusText(text);
}

void busyWaiting(double secondsLeft)
{
    acknowledgeSignals();
    if (currentFrontend)
        currentFrontend->whileBusy(secondsLeft);
}

} // namespace

Frontend &detail::operatorFor(const std::string &what)
{
    if (!currentFrontend)
        throw NoOperator("the program asks the operator (" + what + ") but there is no operator interface");
    return *currentFrontend;
}

BusyScope::BusyScope(const std::string &operation, BusyEnd end, const std::string &interruption)
    : serial_(model().beginBusy(operation, end == BusyEnd::Always, interruption))
{
    if (end == BusyEnd::Always)
        signalsAcknowledged = tv::terminationSignalCount();
}

BusyScope::~BusyScope()
{
    try {
        if (currentFrontend && model().busy() && model().outermostBusySerial() == serial_)
            currentFrontend->takeInputGivenMeanwhile();
    } catch (...) {
        // Whatever the window had to say, the operation ends here.
    }
    model().endBusy(serial_);
}

void BusyScope::allow(int panel, int control) { model().allowDuringBusy(serial_, panel, control); }

bool Busy() { return model().busy(); }

std::string BusyOperation()
{
    const BusyFrame *frame = model().busyFrame();
    return frame ? frame->operation : std::string();
}

bool StopRequested() { return model().stopRequested() || tv::terminationSignal() != 0; }

void RequestStop() { model().requestStop(); }

// A new operator starts a new run: the end of the last run and its unhandled
// input do not carry over.
void setFrontend(Frontend *f)
{
    if (f && f != currentFrontend) {
        model().setQuit(false);
        model().setOperatorGone(false);
        model().discardPendingInput();
        dropPostedWork();
    }
    currentFrontend = f;
    tv::setWaitCompanion(f ? busyWaiting : nullptr);
}
Frontend *frontend() { return currentFrontend; }
void setPictureRenderer(PictureRenderer *r) { currentRenderer = r; }
PictureRenderer *pictureRenderer() { return currentRenderer; }

} // namespace ui
