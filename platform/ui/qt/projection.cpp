#include "platform/ui/qt/projection.h"

#include "platform/ui/qt/panel_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace ui::qt {

namespace {

// Only the operator moves the focus as far as the model is concerned: a
// click, the tab key or a shortcut. Focus that Qt hands out when a window
// opens, or that the program placed, is no operator input.
class FocusWatcher : public QObject {
public:
    FocusWatcher(std::function<void(QWidget *)> onFocus, std::function<void(QObject *, const QPoint &)> onPress)
        : onFocus_(std::move(onFocus)), onPress_(std::move(onPress))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Clicks on what is dimmed reach no widget; the operator is told why.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const bool onMenu = qobject_cast<QMenu *>(watched) != nullptr;
            if (mouse->button() == Qt::LeftButton && (onMenu == (event->type() == QEvent::MouseButtonRelease)))
                onPress_(watched, mouse->position().toPoint());
        }
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::MouseFocusReason:
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason: onFocus_(static_cast<QWidget *>(watched)); break;
            default: break;
            }
        }
        return false;
    }

private:
    std::function<void(QWidget *)> onFocus_;
    std::function<void(QObject *, const QPoint &)> onPress_;
};

} // namespace

Projection::Projection(bool showWindows) : showWindows_(showWindows)
{
    Model &model = Model::instance();
    model.addObserver(this);
    for (int handle : model.panelHandles())
        view(handle);
    popupsChanged();
    focusWatcher_ =
        std::make_unique<FocusWatcher>([this](QWidget *now) { onFocusChanged(now); },
                                       [this](QObject *watched, const QPoint &at) { onRefusedClick(watched, at); });
    QCoreApplication::instance()->installEventFilter(focusWatcher_.get());
}

Projection::~Projection()
{
    QCoreApplication::instance()->removeEventFilter(focusWatcher_.get());
    Model::instance().removeObserver(this);
    // Hosts first would orphan their sheets' pages; sheets go first.
    for (auto it = views_.begin(); it != views_.end();) {
        if (it->second->isSheet())
            it = views_.erase(it);
        else
            ++it;
    }
    views_.clear();
}

PanelView *Projection::view(int panel)
{
    auto it = views_.find(panel);
    if (it != views_.end())
        return it->second.get();
    const Panel *p = Model::instance().panel(panel);
    if (!p || building_.count(panel))
        return nullptr;
    building_.insert(panel);
    auto made = std::make_unique<PanelView>(*this, panel);
    building_.erase(panel);
    PanelView *raw = made.get();
    views_.emplace(panel, std::move(made));
    if (p->visible)
        raw->setShown(true);
    return raw;
}

QWidget *Projection::sheetCanvas(int panel)
{
    PanelView *v = view(panel);
    return v ? v->takeAsSheet() : nullptr;
}

QWidget *Projection::pictureWidget(int panel)
{
    PanelView *v = view(panel);
    return v ? v->pictureWidget() : nullptr;
}

QWidget *Projection::dialogParent()
{
    const std::vector<int> &popups = Model::instance().popupStack();
    for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
        PanelView *v = view(*it);
        if (v && v->window() && v->window()->isVisible())
            return v->window();
    }
    QWidget *active = QApplication::activeWindow();
    for (const auto &[handle, v] : views_) {
        if (v->window() && v->window() == active)
            return active;
    }
    for (const auto &[handle, v] : views_) {
        if (v->window() && v->window()->isVisible() && !v->window()->testAttribute(Qt::WA_ShowWithoutActivating))
            return v->window();
    }
    return nullptr;
}

QWidget *Projection::noticeHost()
{
    if (!showWindows_)
        return nullptr;
    for (const auto &[handle, v] : views_) {
        const Panel *p = Model::instance().panel(handle);
        if (p && p->menuBar != 0 && v->window() && v->window()->isVisible())
            return v->window();
    }
    return dialogParent();
}

void Projection::panelCreated(int panel) { view(panel); }

void Projection::panelChanged(int panel)
{
    if (PanelView *v = view(panel))
        v->refreshPanel();
}

void Projection::panelShown(int panel)
{
    if (PanelView *v = view(panel))
        v->setShown(true);
}

void Projection::panelHidden(int panel)
{
    if (PanelView *v = view(panel))
        v->setShown(false);
}

void Projection::panelDiscarded(int panel) { views_.erase(panel); }

void Projection::controlChanged(int panel, int control, Change what)
{
    if (PanelView *v = view(panel))
        v->refreshControl(control, what);
}

void Projection::tableChanged(int panel, int control, Change what, TableRows where)
{
    if (PanelView *v = view(panel))
        v->refreshTable(control, what, where);
}

void Projection::activeControlChanged(int panel, int control)
{
    PanelView *v = view(panel);
    if (!v)
        return;
    placingFocus_ = true;
    v->focusControl(control);
    placingFocus_ = false;
}

void Projection::popupsChanged()
{
    const std::vector<int> &popups = Model::instance().popupStack();
    for (const auto &[handle, v] : views_)
        v->setModal(std::find(popups.begin(), popups.end(), handle) != popups.end());
}

void Projection::progressChanged()
{
    const Progress &progress = Model::instance().progress();
    for (const auto &[handle, v] : views_)
        v->showProgress(progress.panel == handle ? &progress : nullptr);
}

void Projection::busyChanged()
{
    for (const auto &[handle, v] : views_)
        v->refreshBusy();
}

void Projection::onRefusedClick(QObject *watched, const QPoint &at)
{
    Model &model = Model::instance();
    if (!model.busy() || !watched->isWidgetType())
        return;
    if (auto *menu = qobject_cast<QMenu *>(watched)) {
        const QAction *action = menu->actionAt(at);
        if (action && !action->isEnabled() && action->property("tarvoMenuItem").isValid()) {
            const int bar = action->property("tarvoMenuBar").toInt();
            if (model.menuItemRefusedWhileBusy(bar, action->property("tarvoMenuItem").toInt()))
                model.tellRefused(action->text().remove(u'&').toStdString());
        }
        return;
    }
    if (auto *tabs = qobject_cast<QTabBar *>(watched)) {
        const int index = tabs->tabAt(at);
        if (index >= 0 && !tabs->isTabEnabled(index))
            model.tellRefused(tabs->tabText(index).remove(u'&').toStdString());
        return;
    }
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->isEnabled())
        return;
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant control = w->property("tarvoControl");
        if (control.isValid()) {
            model.tellRefusedControl(w->property("tarvoPanel").toInt(), control.toInt());
            return;
        }
        if (w->isWindow())
            return;
    }
}

void Projection::onFocusChanged(QWidget *now)
{
    if (placingFocus_)
        return;
    for (QWidget *w = now; w; w = w->parentWidget()) {
        const QVariant control = w->property("tarvoControl");
        if (control.isValid()) {
            Model::instance().operatorFocus(w->property("tarvoPanel").toInt(), control.toInt());
            return;
        }
        if (w->isWindow())
            return;
    }
}

} // namespace ui::qt
