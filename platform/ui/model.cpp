// The model's store: panels, controls, menus and pop-ups as the run-time
// keeps them, the last error, and the observers told of every change.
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
