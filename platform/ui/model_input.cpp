// Operator input on the model: which input is accepted, its queue, and
// its dispatch to the callbacks.
#include "platform/ui/model.h"

#include "platform/ui/model_internal.h"
#include "platform/ui/values.h"

#include <algorithm>
#include <utility>

namespace ui {

using detail::describe;

namespace {

// Climbs from the panel through its hosts until it reaches a visible panel without one. At each
// step the hosting tab must be visible and have this panel as its shown sheet, not merely its
// active one. A null panel or a missing host counts as not on screen.
bool onScreen(const Model &m, const Panel *p)
{
    while (p) {
        if (!p->visible)
            return false;
        if (!p->hostPanel)
            return true;
        const Panel *host = m.panel(p->hostPanel);
        const Control *tab = host ? host->control(p->hostTab) : nullptr;
        if (!tab || tab->tab.sheets.empty() || tab->tab.sheets[tab->tab.shown] != p->handle)
            return false;
        if (!tab->visible)
            return false;
        p = host;
    }
    return false;
}

} // namespace

// The gate for operator input, returning 0 or an error code. Tests run from the panel down to the
// control, and the first failure decides the message. With id 0 the panel alone is judged, which
// also skips the busy test, so callers passing 0 must make that test themselves. On failure *out
// is left untouched.
int Model::checkInput(int panelHandle, int id, const Control **out)
{
    const Panel *p = panel(panelHandle);
    if (!p)
        return setError(UIE_BAD_PANEL, "operator input to unknown panel " + std::to_string(panelHandle));
    if (!onScreen(*this, p))
        return setError(UIE_BAD_PANEL, "operator input refused: panel " + p->constant + " is not shown");
    if (blockedByPopup(panelHandle)) {
        const Panel *top = panel(popups_.back());
        return setError(UIE_BAD_PANEL,
                        "operator input refused: panel " + p->constant + " is blocked by the modal pop-up " +
                            (top ? top->constant : "?"));
    }
    if (id == 0) {
        if (out)
            *out = nullptr;
        return 0;
    }
    const Control *c = p->control(id);
    if (!c)
        return setError(UIE_BAD_CONTROL,
                        "operator input refused: panel " + p->constant + " has no control " + std::to_string(id));
    if (!c->visible)
        return setError(UIE_BAD_CONTROL, "operator input refused: " + describe(p, c) + " is hidden");
    if (c->dimmed)
        return setError(UIE_BAD_CONTROL, "operator input refused: " + describe(p, c) + " is dimmed");
    if (covered(panelHandle, id))
        return setError(UIE_BAD_CONTROL,
                        "operator input refused: " + describe(p, c) + " lies behind a decoration in front of it");
    if (c->indicator || c->kind == CTRL_TEXT_MSG || c->kind == CTRL_DECORATION || c->kind == CTRL_LED ||
        c->kind == CTRL_PICTURE || c->kind == CTRL_CANVAS)
        return setError(UIE_BAD_CONTROL, "operator input refused: " + describe(p, c) + " is an indicator");
    // The busy test comes last because it also writes to the status line: the operator is told to
    // wait only for a control that would otherwise take the input.
    if (int rc = checkBusy(panelHandle, id))
        return rc;
    if (out)
        *out = c;
    return 0;
}

// ---- queueing -------------------------------------------------------------------------

int Model::beginInput(int panelHandle, int target)
{
    currentGroup_ = nextGroup_++;
    currentTarget_ = target;
    (void)panelHandle;
    return currentGroup_;
}

// Fills in what callers leave out: group, target, the operation under way and whether this is an
// exit.
void Model::enqueue(QueuedEvent event)
{
    event.group = currentGroup_;
    event.target = currentTarget_;
    // The outermost serial is taken, not the innermost, because endBusy sorts the queue when the
    // last operation ends and compares against that one. 0 marks input given while idle.
    event.busySerial = busy_.empty() ? 0 : busy_.front().serial;
    // For a menu event the control field holds the item number. On an exit control only the commit
    // counts as the exit, so its focus events do not stop an operation.
    event.exit = event.menu
        ? isExitMenuItem(event.menuBar, event.control)
        : !event.tabChoice && event.event == EVENT_COMMIT && isExitInput(event.panel, event.control);
    // The operation stops at its next step; the exit itself waits for its end.
    if (event.exit && !busy_.empty())
        stopRequested_ = true;
    queue_.push_back(event);
}

// Must be called before the control is changed, as it copies the current state. The copy lives
// until the group is accepted in dispatchNext or undone by putValuesBack.
void Model::rememberValue(int panelHandle, int id)
{
    const Control *c = control(panelHandle, id);
    if (!c)
        return;
    ValueBefore before;
    before.group = currentGroup_;
    before.panel = panelHandle;
    before.control = id;
    before.number = c->number;
    before.text = c->text;
    before.lines = c->lines;
    before.index = c->index;
    valuesBefore_.push_back(std::move(before));
}

// Undoes the shown effect of input that will not reach the program. Used entries are erased, so a
// second call for the same group, as when endBusy meets its value change and then its commit, does
// nothing. An entry whose control has gone is dropped without effect.
void Model::putValuesBack(int group)
{
    for (auto it = valuesBefore_.begin(); it != valuesBefore_.end();) {
        if (it->group != group) {
            ++it;
            continue;
        }
        if (Control *c = controlMut(it->panel, it->control)) {
            c->number = it->number;
            c->text = it->text;
            c->index = it->index;
            // The line list is restored for text boxes alone; for other kinds the number, text and
            // index are enough, and observers hear of a value change.
            const bool lines = c->kind == CTRL_TEXT_BOX;
            if (lines)
                c->replaceLines(it->lines);
            notifyControlChanged(it->panel, it->control, lines ? Change::Lines : Change::Value);
        }
        it = valuesBefore_.erase(it);
    }
}

// The group goes as a whole, so a commit cannot run after the value change before it was refused.
void Model::dropGroup(int group)
{
    putValuesBack(group);
    queue_.erase(
        std::remove_if(queue_.begin(), queue_.end(), [group](const QueuedEvent &e) { return e.group == group; }),
        queue_.end());
}

// Nothing on the control changes here: the press becomes one queued commit, and the callback runs
// when dispatchNext reaches it.
int Model::operatorPress(int panelHandle, int id)
{
    const Control *c = nullptr;
    if (int rc = checkInput(panelHandle, id, &c))
        return rc;
    if (c->kind != CTRL_COMMAND_BUTTON)
        return setError(UIE_BAD_TYPE,
                        "operator press refused: " + describe(panel(panelHandle), c) + " is a " + kindName(c->kind) +
                            ", not a command button");
    beginInput(panelHandle, id);
    enqueue({false, panelHandle, id, EVENT_COMMIT, 0, 0, 0});
    return 0;
}

// The new value shows at once, while the callbacks wait in the queue. That gap is why the old
// value is remembered: the input may still be refused when its turn comes.
int Model::operatorSetValue(int panelHandle, int id, double value)
{
    const Control *cc = nullptr;
    if (int rc = checkInput(panelHandle, id, &cc))
        return rc;
    if (cc->kind != CTRL_NUMERIC && cc->kind != CTRL_CHECK_BOX && cc->kind != CTRL_BINARY_SWITCH)
        return setError(UIE_BAD_TYPE,
                        "operator value refused: " + describe(panel(panelHandle), cc) + " is a " + kindName(cc->kind) +
                            " and takes no number");
    beginInput(panelHandle, id);
    rememberValue(panelHandle, id);
    Control *c = controlMut(panelHandle, id);
    // The number is coerced for this control before it is stored, so callbacks that read it find
    // the coerced value and not the raw one.
    c->number = coerceNumber(*c, value);
    notifyControlChanged(panelHandle, id, Change::Value);
    // The value change precedes the commit, and both are queued even if the number came out the
    // same.
    enqueue({false, panelHandle, id, EVENT_VAL_CHANGED, 0, 0, 0});
    enqueue({false, panelHandle, id, EVENT_COMMIT, 0, 0, 0});
    return 0;
}

// Works like operatorSetValue, but for strings and for text boxes that allow editing. A text box
// keeps its content as lines, so the text is split and observers get a line change instead of a
// value change.
int Model::operatorSetText(int panelHandle, int id, const std::string &text)
{
    const Control *cc = nullptr;
    if (int rc = checkInput(panelHandle, id, &cc))
        return rc;
    if (cc->kind != CTRL_STRING && !(cc->kind == CTRL_TEXT_BOX && !cc->noEditText))
        return setError(UIE_BAD_TYPE,
                        "operator text refused: " + describe(panel(panelHandle), cc) + " is a " + kindName(cc->kind) +
                            " and takes no typed text");
    beginInput(panelHandle, id);
    rememberValue(panelHandle, id);
    Control *c = controlMut(panelHandle, id);
    if (c->kind == CTRL_TEXT_BOX) {
        c->replaceLines(splitLines(text));
        notifyControlChanged(panelHandle, id, Change::Lines);
    } else {
        c->text = text;
        notifyControlChanged(panelHandle, id, Change::Value);
    }
    enqueue({false, panelHandle, id, EVENT_VAL_CHANGED, 0, 0, 0});
    enqueue({false, panelHandle, id, EVENT_COMMIT, 0, 0, 0});
    return 0;
}

int Model::operatorPick(int panelHandle, int id, int index, bool doubleClick)
{
    const Control *cc = nullptr;
    if (int rc = checkInput(panelHandle, id, &cc))
        return rc;
    if (!isListKind(cc->kind))
        return setError(UIE_BAD_TYPE,
                        "operator pick refused: " + describe(panel(panelHandle), cc) + " is a " + kindName(cc->kind) +
                            ", not a ring or list");
    // Indexes count from 0, so a list of 3 takes 0 to 2 and an empty list refuses any pick.
    if (index < 0 || index >= static_cast<int>(cc->items.size()))
        return setError(UIE_OUT_OF_RANGE,
                        "operator pick refused: " + describe(panel(panelHandle), cc) + " has no item " +
                            std::to_string(index) + " (it has " + std::to_string(cc->items.size()) + ")");
    beginInput(panelHandle, id);
    rememberValue(panelHandle, id);
    Control *c = controlMut(panelHandle, id);
    // Compared before the index is overwritten. Picking the item already chosen queues a commit
    // without a value change; a double click on it in a list box queues the commit and then the
    // double click.
    bool changed = c->index != index;
    c->index = index;
    notifyControlChanged(panelHandle, id, Change::Value);
    if (changed)
        enqueue({false, panelHandle, id, EVENT_VAL_CHANGED, index, 0, 0});
    enqueue({false, panelHandle, id, EVENT_COMMIT, index, 0, 0});
    if (doubleClick && c->kind == CTRL_LIST_BOX)
        enqueue({false, panelHandle, id, EVENT_LEFT_DOUBLE_CLICK, index, 0, 0});
    return 0;
}

// Moves the focus at once and queues the news of it. Id 0 takes the focus off all controls of the
// panel: the old one gets its lost-focus event and none gets a got-focus event.
int Model::operatorFocus(int panelHandle, int id)
{
    if (int rc = checkInput(panelHandle, id, nullptr))
        return rc;
    Panel *p = panelMut(panelHandle);
    int old = p->activeCtrl;
    if (old == id)
        return 0;
    // Both events belong to the control gaining focus, so the later check looks at that one. The
    // old control may be dimmed by then and still hear that it lost focus.
    beginInput(panelHandle, id);
    p->activeCtrl = id;
    notifyActiveControl(panelHandle, id);
    // The control that had the focus may no longer exist, in which case there is nobody to tell.
    if (old && p->control(old))
        enqueue({false, panelHandle, old, EVENT_LOST_FOCUS, 0, 0, 0});
    if (id)
        enqueue({false, panelHandle, id, EVENT_GOT_FOCUS, 0, 0, 0});
    return 0;
}

// Takes effect directly, with no event queued and no group opened, so there is nothing to recheck
// or undo later.
int Model::operatorActivateCell(int panelHandle, int id, Point cell)
{
    const Control *cc = nullptr;
    if (int rc = checkInput(panelHandle, id, &cc))
        return rc;
    if (cc->kind != CTRL_TABLE)
        return setError(UIE_BAD_TYPE, "operator cell refused: " + describe(panel(panelHandle), cc) + " is not a table");
    // Cells count from 1, x being the column and y the row: a table of 3 columns and 5 rows takes
    // (1, 1) to (3, 5).
    if (cell.x < 1 || cell.x > cc->table.numColumns() || cell.y < 1 || cell.y > cc->table.numRows())
        return setError(UIE_OUT_OF_RANGE,
                        "operator cell refused: " + describe(panel(panelHandle), cc) + " has no cell (" +
                            std::to_string(cell.x) + ", " + std::to_string(cell.y) + ")");
    controlMut(panelHandle, id)->table.activeCell = cell;
    notifyControlChanged(panelHandle, id, Change::Value);
    return 0;
}

// A tab choice has two halves. The shown sheet changes here, so the operator sees it at once; the
// active sheet, which the program works on, changes in activateSheet when the queued choice is
// dispatched. Between the two they may differ, and stillAccepted can turn the shown one back.
int Model::operatorChooseTab(int panelHandle, int id, int sheetIndex)
{
    // Only the panel is checked, with id 0, so the tab control's own state and the busy rule are
    // tested by hand below.
    if (int rc = checkInput(panelHandle, 0, nullptr))
        return rc;
    Control *c = controlMut(panelHandle, id);
    if (!c || c->kind != CTRL_TAB)
        return setError(UIE_BAD_CONTROL,
                        "operator tab refused: panel " + panel(panelHandle)->constant + " has no tab control " +
                            std::to_string(id));
    if (c->dimmed || !c->visible)
        return setError(UIE_BAD_CONTROL, "operator tab refused: the tab control is dimmed or hidden");
    if (sheetIndex < 0 || sheetIndex >= static_cast<int>(c->tab.sheets.size()))
        return setError(UIE_OUT_OF_RANGE, "operator tab refused: no sheet " + std::to_string(sheetIndex));
    // Choosing the sheet already on screen is let through during an operation, since it changes
    // nothing the operator sees.
    if (sheetIndex != c->tab.shown && refusedWhileBusy(panelHandle, id)) {
        const Panel *sheet = panel(c->tab.sheets[sheetIndex]);
        const std::string title = sheet ? sheet->title : std::to_string(sheetIndex);
        tellRefused(title);
        return setError(UIE_BAD_CONTROL,
                        "operator tab refused: the sheet " + (sheet ? sheet->constant : title) + " («" + title +
                            "») is not available while «" + busy_.back().operation + "» is under way");
    }
    beginInput(panelHandle, id);
    const int old = c->tab.shown;
    if (old != sheetIndex) {
        // The index is set before observers are called, so they find the new sheet when they look
        // at the tab.
        c->tab.shown = sheetIndex;
        notifyControlChanged(panelHandle, id, Change::Tab);
        notifyPanelHidden(c->tab.sheets[old]);
        notifyPanelShown(c->tab.sheets[sheetIndex]);
    }
    // The choice is queued even when the sheet was already shown, because the active sheet may
    // still be another one.
    enqueue({false, panelHandle, id, EVENT_NONE, sheetIndex, 0, 0, true});
    return 0;
}

void Model::activateSheet(int panelHandle, int id, int sheetIndex)
{
    Control *c = controlMut(panelHandle, id);
    // The sheets may have changed since the choice was made.
    if (c && c->kind == CTRL_TAB && sheetIndex >= 0 && sheetIndex < static_cast<int>(c->tab.sheets.size()))
        c->tab.active = sheetIndex;
}

// An item is either an entry of a menu or a top-level menu with no entries, which acts as an item
// itself. A menu that has entries cannot be chosen by its own number.
int Model::operatorChooseMenu(int barHandle, int item)
{
    const MenuBar *mb = menuBar(barHandle);
    if (!mb)
        return setError(UIE_BAD_PANEL, "operator menu refused: unknown menu bar " + std::to_string(barHandle));
    if (int rc = checkInput(mb->panel, 0, nullptr))
        return rc;
    for (auto &menu : mb->menus) {
        // Call this only after menuItemRefusedWhileBusy has returned true: it reads the innermost
        // operation, and that answer guarantees there is one.
        const auto busyRefusal = [&](const std::string &constant, const std::string &text) {
            std::string name = text;
            for (std::size_t at; (at = name.find("__")) != std::string::npos;)
                name.erase(at, 2);
            tellRefused(name);
            return setError(UIE_BAD_CONTROL,
                            "operator menu refused: " + constant + " («" + name + "») is not available while «" +
                                busy_.back().operation + "» is under way");
        };
        if (menu.id == item && menu.items.empty()) {
            if (menuItemRefusedWhileBusy(barHandle, item))
                return busyRefusal(menu.constant, menu.text);
            beginInput(mb->panel, item);
            enqueue({true, mb->panel, item, EVENT_COMMIT, 0, 0, barHandle});
            return 0;
        }
        for (auto &mi : menu.items)
            if (mi.id == item) {
                // Dimming is tested before the busy rule, so a dimmed item is not announced as
                // merely waiting for the operation to end.
                if (mi.dimmed)
                    return setError(UIE_BAD_CONTROL, "operator menu refused: " + mi.constant + " is dimmed");
                if (menuItemRefusedWhileBusy(barHandle, item))
                    return busyRefusal(mi.constant, mi.text);
                beginInput(mb->panel, item);
                enqueue({true, mb->panel, item, EVENT_COMMIT, 0, 0, barHandle});
                return 0;
            }
    }
    return setError(UIE_BAD_CONTROL,
                    "operator menu refused: menu bar " + mb->constant + " has no operable item " +
                        std::to_string(item));
}

// Closing is a press of the panel's close control, so that control must pass the same checks as
// any pressed button and its callback does the actual work.
int Model::operatorClose(int panelHandle)
{
    if (int rc = checkInput(panelHandle, 0, nullptr))
        return rc;
    const Panel *p = panel(panelHandle);
    if (!p->closeCtrl)
        return setError(UIE_BAD_CONTROL, "closing panel " + p->constant + " does nothing: it has no close control");
    return operatorPress(panelHandle, p->closeCtrl);
}

// Scrolling skips checkInput and the queue, so it also works during an operation and on controls
// that refuse input.
int Model::operatorScrollTextBox(int panelHandle, int id, int first)
{
    Control *c = controlMut(panelHandle, id);
    if (!c || c->kind != CTRL_TEXT_BOX)
        return setError(UIE_BAD_CONTROL, "scroll refused: not a text box");
    // Lines count from 0: with 10 lines a request for 25 gives 9. The inner max keeps the upper
    // bound at 0 for an empty box, as clamp needs bounds in order.
    c->firstVisibleLine = std::clamp(first, 0, std::max(0, static_cast<int>(c->lines.size()) - 1));
    notifyControlChanged(panelHandle, id, Change::Lines);
    return 0;
}

int Model::operatorScrollTable(int panelHandle, int id, int first)
{
    Control *c = controlMut(panelHandle, id);
    if (!c || c->kind != CTRL_TABLE)
        return setError(UIE_BAD_CONTROL, "scroll refused: not a table");
    // Rows count from 1, unlike text box lines, so a request for 0 gives 1 and an empty table
    // stays at 1.
    c->table.firstVisibleRow = std::clamp(first, 1, std::max(1, c->table.numRows()));
    notifyControlChanged(panelHandle, id, Change::Value);
    return 0;
}

// Runs until the queue is empty, including events that callbacks add on the way. Dropped and
// deferred events also return true, so they do not end the loop early.
void Model::dispatchPending()
{
    while (dispatchNext()) {
    }
}

bool Model::dispatchNext()
{
    if (queue_.empty())
        return false;
    // The event is copied and removed before anything runs, because a callback may queue more
    // input or dispatch again.
    const QueuedEvent e = queue_.front();
    queue_.pop_front();
    // An exit is set aside and not run inside the operation. endBusy puts it back at the head of
    // the queue once the last operation has ended.
    if (e.exit && !busy_.empty()) {
        deferredExits_.push_back(e);
        stopRequested_ = true;
        return true;
    }
    // A group is checked once, at its first event. If the value-change callback then dims the
    // control, the commit of the same input still runs.
    if (e.group != checkedGroup_) {
        checkedGroup_ = e.group;
        if (!stillAccepted(e)) {
            dropGroup(e.group);
            return true;
        }
        // Once accepted, the input can no longer be undone, so its remembered values go. An
        // operation ending later will not roll back a value the program has already been told
        // about.
        valuesBefore_.erase(std::remove_if(valuesBefore_.begin(), valuesBefore_.end(),
                                           [&](const ValueBefore &v) { return v.group == e.group; }),
                            valuesBefore_.end());
    }
    dispatch(e);
    return true;
}

// What was checked when the input was given is checked again now: the
// program may have dimmed or hidden its target, covered it with a pop-up,
// or begun an operation since.
bool Model::stillAccepted(const QueuedEvent &e)
{
    if (e.menu) {
        const MenuBar *mb = menuBar(e.menuBar);
        // Checking with id 0 covers the panel alone, so item dimming and the busy rule follow
        // separately.
        if (!mb || checkInput(mb->panel, 0, nullptr) != 0)
            return false;
        for (auto &menu : mb->menus)
            for (auto &mi : menu.items)
                if (mi.id == e.control && mi.dimmed)
                    return false;
        if (menuItemRefusedWhileBusy(e.menuBar, e.control)) {
            for (auto &menu : mb->menus) {
                if (menu.id == e.control && menu.items.empty())
                    tellRefused(menu.text);
                for (auto &mi : menu.items)
                    if (mi.id == e.control)
                        tellRefused(mi.text);
            }
            return false;
        }
        return true;
    }
    if (e.tabChoice) {
        Control *c = controlMut(e.panel, e.control);
        if (!c || c->kind != CTRL_TAB)
            return false;
        // Compared with the active sheet, not the shown one, which operatorChooseTab has already
        // moved. With sheet 0 active and 2 chosen, shown is 2 as well, so a comparison with shown
        // would find no change and let the choice through.
        const bool refused = checkInput(e.panel, 0, nullptr) != 0 || c->dimmed || !c->visible ||
            (e.data1 != c->tab.active && refusedWhileBusy(e.panel, e.control));
        if (!refused)
            return true;
        if (e.data1 != c->tab.active && refusedWhileBusy(e.panel, e.control) && e.data1 >= 0 &&
            e.data1 < static_cast<int>(c->tab.sheets.size()))
            if (const Panel *sheet = panel(c->tab.sheets[e.data1]))
                tellRefused(sheet->title);
        // The sheet the program works on comes back on screen.
        if (c->tab.shown != c->tab.active && c->tab.active < static_cast<int>(c->tab.sheets.size())) {
            // The handle is read before the index is overwritten; afterwards the sheet to report
            // as hidden could not be found from the tab.
            const int shown = c->tab.sheets[c->tab.shown];
            c->tab.shown = c->tab.active;
            notifyControlChanged(e.panel, e.control, Change::Tab);
            notifyPanelHidden(shown);
            notifyPanelShown(c->tab.sheets[c->tab.active]);
        }
        return false;
    }
    // The target is checked, not the event's own control: for a lost-focus event they differ.
    // checkInput tells the operator itself if an operation is the reason.
    return checkInput(e.panel, e.target, nullptr) == 0;
}

// Runs an event that dispatchNext has let through. A tab choice calls no callback; it only makes
// the sheet active. A control, menu bar or item that has gone since, or has no callback, ends the
// event quietly.
void Model::dispatch(const QueuedEvent &e)
{
    if (e.tabChoice) {
        activateSheet(e.panel, e.control, e.data1);
        return;
    }
    if (e.menu) {
        const MenuBar *mb = menuBar(e.menuBar);
        if (!mb)
            return;
        MenuCallback fn = nullptr;
        void *data = nullptr;
        for (auto &menu : mb->menus) {
            if (menu.id == e.control && menu.items.empty()) {
                fn = menu.callback;
                data = menu.callbackData;
            }
            for (auto &mi : menu.items)
                if (mi.id == e.control) {
                    fn = mi.callback;
                    data = mi.callbackData;
                }
        }
        // Called after the search has finished, so the callback may alter the menus without
        // upsetting the loops above.
        if (fn)
            fn(e.menuBar, e.control, data, e.panel);
        return;
    }
    // The callback in force when the event runs: a callback may switch it.
    const Control *c = control(e.panel, e.control);
    if (c && c->callback)
        c->callback(e.panel, e.control, e.event, c->callbackData, e.data1, e.data2);
}

} // namespace ui
