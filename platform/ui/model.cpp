#include "platform/ui/model.h"

#include "platform/ui/values.h"

#include <algorithm>
#include <utility>

namespace ui {

namespace {

std::string lastError;

bool contains(const Control &outer, const Control &inner)
{
    return inner.top >= outer.top && inner.left >= outer.left && inner.top + inner.height <= outer.top + outer.height &&
        inner.left + inner.width <= outer.left + outer.width;
}

} // namespace

int setError(int code, const std::string &text)
{
    lastError = text;
    return code;
}

std::string lastErrorText() { return lastError; }

Control *Panel::control(int id)
{
    for (auto &c : controls)
        if (c->id == id)
            return c.get();
    return nullptr;
}

const Control *Panel::control(int id) const { return const_cast<Panel *>(this)->control(id); }

Model &Model::instance()
{
    static Model model;
    return model;
}

const Panel *Model::panel(int handle) const
{
    auto it = panels_.find(handle);
    return it == panels_.end() ? nullptr : it->second.get();
}

Panel *Model::panelMut(int handle) { return const_cast<Panel *>(std::as_const(*this).panel(handle)); }

const Control *Model::control(int panelHandle, int id) const
{
    const Panel *p = panel(panelHandle);
    return p ? p->control(id) : nullptr;
}

Control *Model::controlMut(int panelHandle, int id)
{
    Panel *p = panelMut(panelHandle);
    return p ? p->control(id) : nullptr;
}

const MenuBar *Model::menuBar(int handle) const
{
    auto it = menuBars_.find(handle);
    return it == menuBars_.end() ? nullptr : it->second.get();
}

MenuBar *Model::menuBarMut(int handle) { return const_cast<MenuBar *>(std::as_const(*this).menuBar(handle)); }

std::vector<int> Model::panelHandles() const { return order_; }

int Model::findPanel(const std::string &constant) const
{
    int found = 0;
    bool foundVisible = false;
    for (int h : order_) {
        const Panel *p = panel(h);
        if (p->constant != constant)
            continue;
        if (!found || p->visible || !foundVisible) {
            found = h;
            foundVisible = p->visible;
        }
    }
    return found;
}

int Model::findControl(int panelHandle, const std::string &constant) const
{
    const Panel *p = panel(panelHandle);
    if (!p)
        return 0;
    for (auto &c : p->controls)
        if (c->constant == constant)
            return c->id;
    return 0;
}

int Model::findMenuItem(const std::string &constant, int *bar) const
{
    for (auto &[handle, mb] : menuBars_) {
        for (auto &menu : mb->menus) {
            if (menu.constant == constant && menu.items.empty()) {
                *bar = handle;
                return menu.id;
            }
            for (auto &item : menu.items)
                if (item.constant == constant) {
                    *bar = handle;
                    return item.id;
                }
        }
    }
    return 0;
}

bool Model::blockedByPopup(int panelHandle) const
{
    if (popups_.empty())
        return false;
    int top = popups_.back();
    // A panel belongs to the pop-up when the pop-up hosts or parents it.
    for (int h = panelHandle; h;) {
        if (h == top)
            return false;
        const Panel *p = panel(h);
        if (!p)
            return true;
        h = p->hostPanel ? p->hostPanel : p->parent;
    }
    return true;
}

bool Model::covered(int panelHandle, int id) const
{
    const Panel *p = panel(panelHandle);
    const Control *c = p ? p->control(id) : nullptr;
    if (!c)
        return false;
    for (int other : p->zOrder) {
        if (other == id)
            return false;
        const Control *d = p->control(other);
        if (d && d->kind == CTRL_DECORATION && d->opaque && d->visible && contains(*d, *c))
            return true;
    }
    return false;
}

void Model::addObserver(ModelObserver *observer)
{
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void Model::removeObserver(ModelObserver *observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// ---- operator input ------------------------------------------------------------

static std::string describe(const Panel *p, const Control *c)
{
    std::string s = p ? p->constant : std::string("?");
    if (c)
        s += " " + (c->constant.empty() ? std::to_string(c->id) : c->constant);
    return s;
}

static bool onScreen(const Model &m, const Panel *p)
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
    if (int rc = checkBusy(panelHandle, id))
        return rc;
    if (out)
        *out = c;
    return 0;
}

// ---- one operation at a time -------------------------------------------------------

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
    const MenuBar *mb = menuBar(bar);
    return !mb || !allowedByFrame(busy_.back(), mb->panel, 0);
}

bool Model::dimmedWhileBusy(int panelHandle, int id) const
{
    const Control *c = control(panelHandle, id);
    if (!c || c->indicator || !refusedWhileBusy(panelHandle, id))
        return false;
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
    for (std::size_t at; (at = label.find("__")) != std::string::npos;)
        label.erase(at, 2);
    std::replace(label.begin(), label.end(), '\n', ' ');
    return label.empty() ? c->constant : label;
}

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
    const int outermost = busy_.front().serial;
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
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->busyChanged();
}

// ---- queueing -------------------------------------------------------------------------

int Model::beginInput(int panelHandle, int target)
{
    currentGroup_ = nextGroup_++;
    currentTarget_ = target;
    (void)panelHandle;
    return currentGroup_;
}

void Model::enqueue(QueuedEvent event)
{
    event.group = currentGroup_;
    event.target = currentTarget_;
    event.busySerial = busy_.empty() ? 0 : busy_.front().serial;
    event.exit = event.menu
        ? isExitMenuItem(event.menuBar, event.control)
        : !event.tabChoice && event.event == EVENT_COMMIT && isExitInput(event.panel, event.control);
    // The operation stops at its next step; the exit itself waits for its end.
    if (event.exit && !busy_.empty())
        stopRequested_ = true;
    queue_.push_back(event);
}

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
            const bool lines = c->kind == CTRL_TEXT_BOX;
            if (lines)
                c->replaceLines(it->lines);
            notifyControlChanged(it->panel, it->control, lines ? Change::Lines : Change::Value);
        }
        it = valuesBefore_.erase(it);
    }
}

void Model::dropGroup(int group)
{
    putValuesBack(group);
    queue_.erase(
        std::remove_if(queue_.begin(), queue_.end(), [group](const QueuedEvent &e) { return e.group == group; }),
        queue_.end());
}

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
    c->number = coerceNumber(*c, value);
    notifyControlChanged(panelHandle, id, Change::Value);
    enqueue({false, panelHandle, id, EVENT_VAL_CHANGED, 0, 0, 0});
    enqueue({false, panelHandle, id, EVENT_COMMIT, 0, 0, 0});
    return 0;
}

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
    if (index < 0 || index >= static_cast<int>(cc->items.size()))
        return setError(UIE_OUT_OF_RANGE,
                        "operator pick refused: " + describe(panel(panelHandle), cc) + " has no item " +
                            std::to_string(index) + " (it has " + std::to_string(cc->items.size()) + ")");
    beginInput(panelHandle, id);
    rememberValue(panelHandle, id);
    Control *c = controlMut(panelHandle, id);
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

int Model::operatorFocus(int panelHandle, int id)
{
    if (int rc = checkInput(panelHandle, id, nullptr))
        return rc;
    Panel *p = panelMut(panelHandle);
    int old = p->activeCtrl;
    if (old == id)
        return 0;
    beginInput(panelHandle, id);
    p->activeCtrl = id;
    notifyActiveControl(panelHandle, id);
    if (old && p->control(old))
        enqueue({false, panelHandle, old, EVENT_LOST_FOCUS, 0, 0, 0});
    if (id)
        enqueue({false, panelHandle, id, EVENT_GOT_FOCUS, 0, 0, 0});
    return 0;
}

int Model::operatorActivateCell(int panelHandle, int id, Point cell)
{
    const Control *cc = nullptr;
    if (int rc = checkInput(panelHandle, id, &cc))
        return rc;
    if (cc->kind != CTRL_TABLE)
        return setError(UIE_BAD_TYPE, "operator cell refused: " + describe(panel(panelHandle), cc) + " is not a table");
    if (cell.x < 1 || cell.x > cc->table.numColumns() || cell.y < 1 || cell.y > cc->table.numRows())
        return setError(UIE_OUT_OF_RANGE,
                        "operator cell refused: " + describe(panel(panelHandle), cc) + " has no cell (" +
                            std::to_string(cell.x) + ", " + std::to_string(cell.y) + ")");
    controlMut(panelHandle, id)->table.activeCell = cell;
    notifyControlChanged(panelHandle, id, Change::Value);
    return 0;
}

int Model::operatorChooseTab(int panelHandle, int id, int sheetIndex)
{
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
        c->tab.shown = sheetIndex;
        notifyControlChanged(panelHandle, id, Change::Tab);
        notifyPanelHidden(c->tab.sheets[old]);
        notifyPanelShown(c->tab.sheets[sheetIndex]);
    }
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

int Model::operatorChooseMenu(int barHandle, int item)
{
    const MenuBar *mb = menuBar(barHandle);
    if (!mb)
        return setError(UIE_BAD_PANEL, "operator menu refused: unknown menu bar " + std::to_string(barHandle));
    if (int rc = checkInput(mb->panel, 0, nullptr))
        return rc;
    for (auto &menu : mb->menus) {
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

int Model::operatorClose(int panelHandle)
{
    if (int rc = checkInput(panelHandle, 0, nullptr))
        return rc;
    const Panel *p = panel(panelHandle);
    if (!p->closeCtrl)
        return setError(UIE_BAD_CONTROL, "closing panel " + p->constant + " does nothing: it has no close control");
    return operatorPress(panelHandle, p->closeCtrl);
}

int Model::operatorScrollTextBox(int panelHandle, int id, int first)
{
    Control *c = controlMut(panelHandle, id);
    if (!c || c->kind != CTRL_TEXT_BOX)
        return setError(UIE_BAD_CONTROL, "scroll refused: not a text box");
    c->firstVisibleLine = std::clamp(first, 0, std::max(0, static_cast<int>(c->lines.size()) - 1));
    notifyControlChanged(panelHandle, id, Change::Lines);
    return 0;
}

int Model::operatorScrollTable(int panelHandle, int id, int first)
{
    Control *c = controlMut(panelHandle, id);
    if (!c || c->kind != CTRL_TABLE)
        return setError(UIE_BAD_CONTROL, "scroll refused: not a table");
    c->table.firstVisibleRow = std::clamp(first, 1, std::max(1, c->table.numRows()));
    notifyControlChanged(panelHandle, id, Change::Value);
    return 0;
}

void Model::dispatchPending()
{
    while (dispatchNext()) {
    }
}

bool Model::dispatchNext()
{
    if (queue_.empty())
        return false;
    const QueuedEvent e = queue_.front();
    queue_.pop_front();
    if (e.exit && !busy_.empty()) {
        deferredExits_.push_back(e);
        stopRequested_ = true;
        return true;
    }
    if (e.group != checkedGroup_) {
        checkedGroup_ = e.group;
        if (!stillAccepted(e)) {
            dropGroup(e.group);
            return true;
        }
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
            const int shown = c->tab.sheets[c->tab.shown];
            c->tab.shown = c->tab.active;
            notifyControlChanged(e.panel, e.control, Change::Tab);
            notifyPanelHidden(shown);
            notifyPanelShown(c->tab.sheets[c->tab.active]);
        }
        return false;
    }
    return checkInput(e.panel, e.target, nullptr) == 0;
}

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
        if (fn)
            fn(e.menuBar, e.control, data, e.panel);
        return;
    }
    // The callback in force when the event runs: a callback may switch it.
    const Control *c = control(e.panel, e.control);
    if (c && c->callback)
        c->callback(e.panel, e.control, e.event, c->callbackData, e.data1, e.data2);
}

// ---- run-time side -----------------------------------------------------------------

int Model::addPanel(std::unique_ptr<Panel> p)
{
    int h = nextHandle_++;
    p->handle = h;
    if (p->zOrder.empty())
        for (auto it = p->controls.rbegin(); it != p->controls.rend(); ++it)
            p->zOrder.push_back((*it)->id);
    panels_[h] = std::move(p);
    order_.push_back(h);
    notifyPanelCreated(h);
    return h;
}

int Model::addMenuBar(std::unique_ptr<MenuBar> bar)
{
    int h = nextMenuBar_++;
    bar->handle = h;
    menuBars_[h] = std::move(bar);
    return h;
}

void Model::removePanel(int handle)
{
    Panel *p = panelMut(handle);
    if (!p)
        return;
    std::vector<int> children;
    for (int h : order_) {
        const Panel *q = panel(h);
        if (q->parent == handle || q->hostPanel == handle)
            children.push_back(h);
    }
    for (int child : children)
        removePanel(child);
    if (p->menuBar)
        menuBars_.erase(p->menuBar);
    bool wasPopup = std::find(popups_.begin(), popups_.end(), handle) != popups_.end();
    popups_.erase(std::remove(popups_.begin(), popups_.end(), handle), popups_.end());
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const QueuedEvent &e) { return e.panel == handle; }),
                 queue_.end());
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->panelDiscarded(handle);
    panels_.erase(handle);
    order_.erase(std::remove(order_.begin(), order_.end(), handle), order_.end());
    if (wasPopup)
        for (auto *o : std::vector<ModelObserver *>(observers_))
            o->popupsChanged();
}

void Model::pushPopup(int handle)
{
    popups_.erase(std::remove(popups_.begin(), popups_.end(), handle), popups_.end());
    popups_.push_back(handle);
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->popupsChanged();
}

int Model::popPopup(int handle)
{
    if (popups_.empty())
        return 0;
    if (handle == 0)
        handle = popups_.back();
    auto it = std::find(popups_.begin(), popups_.end(), handle);
    if (it == popups_.end())
        return 0;
    popups_.erase(it);
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->popupsChanged();
    return handle;
}

void Model::setWaitCursor(bool on)
{
    if (waitCursor_ == on)
        return;
    waitCursor_ = on;
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->waitCursorChanged(on);
}

const Progress &Model::progress() const
{
    static const Progress none;
    return progress_.empty() ? none : progress_.back();
}

void Model::pushProgress(const Progress &progress)
{
    progress_.push_back(progress);
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->progressChanged();
}

void Model::setProgress(const Progress &progress)
{
    if (progress_.empty())
        return;
    progress_.back() = progress;
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->progressChanged();
}

void Model::popProgress()
{
    if (progress_.empty())
        return;
    progress_.pop_back();
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->progressChanged();
}

void Model::discardPendingInput()
{
    queue_.clear();
    deferredExits_.clear();
    valuesBefore_.clear();
}

void Model::clear()
{
    for (int h : std::vector<int>(order_))
        if (panels_.count(h) && !panel(h)->parent && !panel(h)->hostPanel)
            removePanel(h);
    panels_.clear();
    order_.clear();
    menuBars_.clear();
    popups_.clear();
    discardPendingInput();
    waitCursor_ = false;
    progress_.clear();
    quit_ = false;
    busy_.clear();
    stopRequested_ = false;
    exitControls_.clear();
    exitMenuItems_.clear();
    statusPanel_ = statusControl_ = 0;
    operatorGone_ = false;
}

void Model::notifyPanelCreated(int p)
{
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->panelCreated(p);
}
void Model::notifyPanelChanged(int p)
{
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->panelChanged(p);
}
void Model::notifyPanelShown(int p)
{
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->panelShown(p);
}
void Model::notifyPanelHidden(int p)
{
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->panelHidden(p);
}
void Model::notifyControlChanged(int p, int c, Change what)
{
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->controlChanged(p, c, what);
}
void Model::notifyTableChanged(int p, int c, Change what, TableRows where)
{
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->tableChanged(p, c, what, where);
}
void Model::notifyActiveControl(int p, int c)
{
    for (auto *o : std::vector<ModelObserver *>(observers_))
        o->activeControlChanged(p, c);
}

} // namespace ui
