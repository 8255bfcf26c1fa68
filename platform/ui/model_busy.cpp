// The model's busy policy: one operation at a time, what the operator may
// still reach meanwhile, and the stop.
#include "platform/ui/model.h"

#include "platform/ui/model_internal.h"
#include "platform/ui/values.h"

#include <algorithm>
#include <utility>

namespace ui {

using detail::describe;

// Entries naming a control match that one control exactly, while an entry with control 0 opens a
// whole panel and is found by climbing from the asked panel. With (5, 0) allowed, a control on
// panel 9 hosted by 5 passes: 9 does not match, its host 5 does.
bool Model::allowedByFrame(const BusyFrame &frame, int panelHandle, int control) const
{
    for (const auto &[allowedPanel, allowedControl] : frame.allowed) {
        if (allowedControl != 0) {
            if (allowedPanel == panelHandle && allowedControl == control)
                return true;
            continue;
        }
        // A whole panel: its controls, and the panels it hosts or parents.
        for (int h = panelHandle; h;) {
            if (h == allowedPanel)
                return true;
            // The host is preferred to the parent, so a sheet is traced through the panel its tab
            // sits on. An unknown handle ends the climb.
            const Panel *p = panel(h);
            h = p ? (p->hostPanel ? p->hostPanel : p->parent) : 0;
        }
    }
    return false;
}

bool Model::isExitInput(int panelHandle, int control) const
{
    return std::find(exitControls_.begin(), exitControls_.end(), std::make_pair(panelHandle, control)) !=
        exitControls_.end();
}

bool Model::isExitMenuItem(int bar, int item) const
{
    return std::find(exitMenuItems_.begin(), exitMenuItems_.end(), std::make_pair(bar, item)) != exitMenuItems_.end();
}

// Control 0 asks about the panel as a whole and cannot count as an exit input. The innermost
// operation alone decides: what an outer one allowed is refused unless the inner one allows it
// too.
bool Model::refusedWhileBusy(int panelHandle, int control) const
{
    if (busy_.empty() || (control != 0 && isExitInput(panelHandle, control)))
        return false;
    return !allowedByFrame(busy_.back(), panelHandle, control);
}

bool Model::menuItemRefusedWhileBusy(int bar, int item) const
{
    if (busy_.empty() || isExitMenuItem(bar, item))
        return false;
    // The menu is judged by its panel with control 0, so an allowance for a single control never
    // opens a menu. An unknown bar is refused.
    const MenuBar *mb = menuBar(bar);
    return !mb || !allowedByFrame(busy_.back(), mb->panel, 0);
}

bool Model::dimmedWhileBusy(int panelHandle, int id) const
{
    const Control *c = control(panelHandle, id);
    if (!c || c->indicator || !refusedWhileBusy(panelHandle, id))
        return false;
    // These kinds keep their normal look during an operation, although refusedWhileBusy still
    // holds for them.
    switch (c->kind) {
    case CTRL_TEXT_MSG:
    case CTRL_LED:
    case CTRL_DECORATION:
    case CTRL_PICTURE:
    case CTRL_CANVAS:
    case CTRL_GRAPH:
    case CTRL_TABLE:
    case CTRL_TEXT_BOX:
    case CTRL_TAB: return false;
    default: return true;
    }
}

void Model::tellRefusedControl(int panelHandle, int id)
{
    if (refusedWhileBusy(panelHandle, id))
        tellRefused(nameForOperator(panelHandle, id));
}

void Model::setExitControl(int panelHandle, int control)
{
    if (!isExitInput(panelHandle, control))
        exitControls_.emplace_back(panelHandle, control);
    notifyBusyChanged();
}

void Model::setExitMenuItem(int bar, int item)
{
    if (!isExitMenuItem(bar, item))
        exitMenuItems_.emplace_back(bar, item);
    notifyBusyChanged();
}

void Model::setStatusLine(int panelHandle, int control)
{
    statusPanel_ = panelHandle;
    statusControl_ = control;
}

std::string Model::nameForOperator(int panelHandle, int control) const
{
    const Control *c = this->control(panelHandle, control);
    if (!c)
        return describe(panel(panelHandle), nullptr);
    std::string label = c->kind == CTRL_TEXT_MSG ? c->text : c->label;
    // The "__" marks are cut out wherever they stand, so "__Start" reads "Start" in a message.
    for (std::size_t at; (at = label.find("__")) != std::string::npos;)
        label.erase(at, 2);
    std::replace(label.begin(), label.end(), '\n', ' ');
    return label.empty() ? c->constant : label;
}

// The status line is looked up at each use, so one that was not set, has gone or is of another
// kind makes this do nothing.
void Model::setStatusText(const std::string &text)
{
    Control *c = controlMut(statusPanel_, statusControl_);
    if (!c || (c->kind != CTRL_STRING && c->kind != CTRL_TEXT_MSG))
        return;
    c->text = text;
    notifyControlChanged(statusPanel_, statusControl_, Change::Value);
}

void Model::tellRefused(const std::string &what)
{
    if (!busy_.empty())
        setStatusText("«" + what + "»: недоступно, пока идёт " + busy_.back().operation + ".");
}

// Returns 0 when the input may go on. A refusal is told twice: to the operator on the status line
// and to the caller as an error.
int Model::checkBusy(int panelHandle, int id)
{
    if (!refusedWhileBusy(panelHandle, id))
        return 0;
    tellRefused(nameForOperator(panelHandle, id));
    const Panel *p = panel(panelHandle);
    return setError(UIE_BAD_CONTROL,
                    "operator input refused: " + describe(p, p ? p->control(id) : nullptr) + " («" +
                        nameForOperator(panelHandle, id) + "») is not available while «" + busy_.back().operation +
                        "» is under way");
}

// Operations nest as a stack. The serial returned here is the key that allowDuringBusy and endBusy
// take.
int Model::beginBusy(const std::string &operation, bool finishes, const std::string &interruption)
{
    BusyFrame frame;
    frame.serial = nextBusySerial_++;
    frame.operation = operation;
    frame.finishes = finishes;
    frame.interruption = interruption;
    busy_.push_back(std::move(frame));
    notifyBusyChanged();
    return busy_.back().serial;
}

void Model::allowDuringBusy(int serial, int panelHandle, int control)
{
    for (BusyFrame &frame : busy_)
        if (frame.serial == serial)
            frame.allowed.emplace_back(panelHandle, control);
    notifyBusyChanged();
}

// A request made while idle leaves no mark, so it cannot stop an operation begun later.
void Model::requestStop()
{
    if (!busy_.empty())
        stopRequested_ = true;
}

void Model::endBusy(int serial)
{
    auto it = std::find_if(busy_.begin(), busy_.end(), [serial](const BusyFrame &f) { return f.serial == serial; });
    if (it == busy_.end())
        return;
    // Queued events carry the outermost serial, so it has to be read before the frames are erased.
    const int outermost = busy_.front().serial;
    // Operations begun inside this one end with it: with 3, 4 and 5 open, ending 4 leaves 3. A
    // later end of 5 finds no frame and returns early.
    busy_.erase(it, busy_.end());
    if (busy_.empty()) {
        // What was given for the operation and not taken by it has no one
        // left to take it; an exit waits for its turn, first.
        std::deque<QueuedEvent> kept;
        for (const QueuedEvent &e : queue_) {
            if (e.busySerial != outermost)
                kept.push_back(e);
            else if (e.exit)
                deferredExits_.push_back(e);
            else
                putValuesBack(e.group);
        }
        queue_ = std::move(kept);
        // Pushing to the front in reverse keeps the given order: exits A, B go in as B, then A,
        // and run as A, B.
        for (auto e = deferredExits_.rbegin(); e != deferredExits_.rend(); ++e) {
            QueuedEvent again = *e;
            again.busySerial = 0;
            queue_.push_front(again);
        }
        deferredExits_.clear();
        stopRequested_ = false;
    }
    notifyBusyChanged();
}

void Model::notifyBusyChanged()
{
    // The loop runs over a copy, so an observer may change the list from its callback without
    // breaking the iteration.
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->busyChanged();
}

} // namespace ui
