#include "platform/ui/qt/panel_view.h"

#include "platform/ui/qt/control_view.h"
#include "platform/ui/qt/fitting_text.h"
#include "platform/ui/qt/projection.h"
#include "platform/ui/qt/text_format.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QResizeEvent>
#include <QWindow>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace ui::qt {

namespace {

// Closing the window operates the panel's close control; the window itself
// stays until the program hides it.
class PanelWindow : public QWidget {
public:
    PanelWindow(int handle, Qt::WindowFlags flags) : QWidget(nullptr, flags), handle_(handle) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        Model::instance().operatorClose(handle_);
    }

private:
    int handle_;
};

// The panel's surface: when it is given more room than the panel, the
// anchored controls follow its edges.
class PanelSurface : public QWidget {
public:
    explicit PanelSurface(std::function<void()> resized) : resized_(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        resized_();
    }

private:
    std::function<void()> resized_;
};

// Where one extent of a control goes when the surface grows by `room`.
void stretch(bool nearEdge, bool farEdge, int room, int *start, int *size)
{
    if (nearEdge && farEdge)
        *size += room;
    else if (farEdge)
        *start += room;
    else if (!nearEdge)
        *start += room / 2;
}

// A window without a title and without a close control is a notice: no
// frame controls, and it never takes the focus from the panel at work.
Qt::WindowFlags windowFlags(const Panel &p)
{
    if (p.closeCtrl == 0 && p.title.empty())
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (p.closeCtrl == 0)
        return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

} // namespace

PanelView::PanelView(Projection &projection, int handle) : projection_(projection), handle_(handle)
{
    canvas_ = new PanelSurface([this] { placeControls(); });
    canvas_->setAutoFillBackground(true);
    canvas_->setProperty("tarvoPanel", handle);
    refreshPanel();
    syncControls();
    refreshZOrder();
    refreshTabOrder();
}

PanelView::~PanelView()
{
    controls_.clear();
    delete window_.data();
    delete canvas_.data();
}

QSize PanelView::growth() const
{
    const Panel *p = Model::instance().panel(handle_);
    if (!p || !canvas_)
        return {0, 0};
    // A sheet grows as much as its tab control does: the page around it is
    // the style's business and may be a few pixels larger at any size.
    if (p->hostPanel != 0) {
        PanelView *host = projection_.view(p->hostPanel);
        const Control *tab = Model::instance().control(p->hostPanel, p->hostTab);
        if (!host || !tab)
            return {0, 0};
        const QRect at = host->placed(*tab);
        return {std::max(0, at.width() - std::max(1, tab->width)), std::max(0, at.height() - std::max(1, tab->height))};
    }
    return {std::max(0, canvas_->width() - std::max(1, p->width)),
            std::max(0, canvas_->height() - std::max(1, p->height))};
}

QRect PanelView::placed(const Control &c) const
{
    int left = c.left, top = c.top, width = std::max(1, c.width), height = std::max(1, c.height);
    if (c.anchor != kAnchorDefault) {
        const QSize room = growth();
        stretch(c.anchor & AnchorLeft, c.anchor & AnchorRight, room.width(), &left, &width);
        stretch(c.anchor & AnchorTop, c.anchor & AnchorBottom, room.height(), &top, &height);
    }
    return {left, top, width, height};
}

bool PanelView::resizable() const
{
    const Panel *p = Model::instance().panel(handle_);
    return p && std::any_of(p->controls.begin(), p->controls.end(), [](const auto &c) {
               return (c->anchor & (AnchorRight | AnchorBottom)) != 0;
           });
}

void PanelView::placeControls()
{
    for (const auto &[id, view] : controls_)
        view->refresh(Change::Geometry);
}

bool PanelView::isSheet() const
{
    const Panel *p = Model::instance().panel(handle_);
    return sheet_ || (p && p->hostPanel != 0);
}

QWidget *PanelView::pictureWidget() const { return window_ ? window_.data() : canvas_.data(); }

ControlView *PanelView::controlView(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.get();
}

QWidget *PanelView::takeAsSheet()
{
    sheet_ = true;
    dropWindow();
    return canvas_;
}

void PanelView::refreshPanel()
{
    const Panel *p = Model::instance().panel(handle_);
    if (!p || !canvas_)
        return;
    // A sheet fills its tab page and a resizable window may be made larger;
    // the panel's size is the least either gets.
    const QSize least(std::max(1, p->width), std::max(1, p->height));
    if (isSheet() || resizable()) {
        canvas_->setMinimumSize(least);
        canvas_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // A new widget's size is Qt's default, not the panel's.
        if (!canvas_->testAttribute(Qt::WA_Resized))
            canvas_->resize(least);
        else if (canvas_->width() < least.width() || canvas_->height() < least.height())
            canvas_->resize(canvas_->size().expandedTo(least));
    } else {
        canvas_->setFixedSize(least);
    }
    QPalette pal = canvas_->palette();
    pal.setColor(QPalette::Window, rgbColor(p->backColor));
    canvas_->setPalette(pal);

    if (isSheet()) {
        dropWindow();
        return;
    }
    if (p->parent != 0) {
        // A child panel lies on its parent's surface.
        dropWindow();
        PanelView *host = projection_.view(p->parent);
        if (host && host->canvas() && canvas_->parentWidget() != host->canvas())
            canvas_->setParent(host->canvas());
        canvas_->move(p->left, p->top);
        return;
    }
    if (!window_ || window_->windowFlags() != windowFlags(*p) || resizableWindow_ != resizable())
        buildWindow();
    window_->setWindowTitle(fromUtf8(p->title));
    if (p->menuBar != shownMenuBar_)
        buildMenuBar(*p);
    const QPoint at(p->left, p->top);
    if (at != placedAt_) {
        window_->move(at);
        placedAt_ = at;
    }
    if (resizableWindow_ && window_->testAttribute(Qt::WA_Resized)) {
        // Grown by the operator, it keeps its size; below what it needs now
        // (a taller panel, the progress strip) it grows, and it never
        // shrinks by itself, so the strip coming and going moves nothing.
        window_->resize(window_->size().expandedTo(window_->minimumSizeHint()));
    } else if (resizableWindow_) {
        window_->resize(window_->minimumSizeHint());
    } else {
        window_->adjustSize();
    }
    if (isNotice())
        placeNotice();
}

bool PanelView::isNotice() const
{
    const Panel *p = Model::instance().panel(handle_);
    return p && p->closeCtrl == 0 && p->title.empty() && p->parent == 0 && !isSheet() && p->menuBar == 0;
}

void PanelView::placeNotice()
{
    QWidget *host = projection_.noticeHost();
    if (!host || !window_ || host == window_)
        return;
    if (noticeHost_ != host) {
        // Centred again whenever the main window moves or changes its size.
        struct Watch : QObject {
            std::function<void()> moved;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
                    moved();
                return false;
            }
        };
        auto watch = std::make_unique<Watch>();
        watch->moved = [this] { placeNotice(); };
        host->installEventFilter(watch.get());
        hostWatch_ = std::move(watch);
        noticeHost_ = host;
    }
    const QRect inside = host->geometry();
    const QPoint at = inside.center() - QPoint(window_->width() / 2, window_->height() / 2) + QPoint(1, 1);
    window_->move(at);
    placedAt_ = at;
}

void PanelView::buildWindow()
{
    const Panel *p = Model::instance().panel(handle_);
    const bool wasVisible = window_ && window_->isVisible();
    dropWindow();
    window_ = new PanelWindow(handle_, windowFlags(*p));
    window_->setAttribute(Qt::WA_ShowWithoutActivating, p->closeCtrl == 0 && p->title.empty());
    window_->setProperty("tarvoPanel", handle_);
    auto *layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resizableWindow_ = resizable();
    layout->setSizeConstraint(resizableWindow_ ? QLayout::SetMinimumSize : QLayout::SetFixedSize);
    layout->addWidget(canvas_, 1);
    canvas_->show();
    shownMenuBar_ = 0;
    placedAt_ = QPoint(-1, -1);
    if (wasVisible && projection_.showsWindows())
        window_->show();
}

void PanelView::dropWindow()
{
    if (!window_)
        return;
    if (canvas_ && canvas_->parentWidget() == window_) {
        canvas_->hide();
        canvas_->setParent(nullptr);
    }
    delete window_.data();
    menuBar_ = nullptr;
    shownMenuBar_ = 0;
}

void PanelView::buildMenuBar(const Panel &p)
{
    delete menuBar_.data();
    shownMenuBar_ = p.menuBar;
    const MenuBar *bar = Model::instance().menuBar(p.menuBar);
    if (!bar || !window_)
        return;
    menuBar_ = new QMenuBar(window_);
    menuActions_.clear();
    const int barHandle = bar->handle;
    auto choose = [barHandle](int item) { Model::instance().operatorChooseMenu(barHandle, item); };
    auto mark = [this, barHandle](QAction *action, int item) {
        action->setProperty("tarvoMenuBar", barHandle);
        action->setProperty("tarvoMenuItem", item);
        menuActions_[item] = action;
    };
    for (const Menu &menu : bar->menus) {
        if (menu.items.empty()) {
            QAction *action = menuBar_->addAction(mnemonicText(menu.text));
            const int item = menu.id;
            mark(action, item);
            QObject::connect(action, &QAction::triggered, menuBar_, [choose, item] { choose(item); });
            continue;
        }
        QMenu *sub = menuBar_->addMenu(mnemonicText(menu.text));
        for (const MenuItem &entry : menu.items) {
            QAction *action = sub->addAction(mnemonicText(entry.text));
            const int item = entry.id;
            mark(action, item);
            QObject::connect(action, &QAction::triggered, menuBar_, [choose, item] { choose(item); });
        }
    }
    static_cast<QVBoxLayout *>(window_->layout())->setMenuBar(menuBar_);
    refreshBusy();
}

void PanelView::refreshBusy()
{
    for (const auto &[id, view] : controls_)
        view->showEnabled();
    const Model &m = Model::instance();
    const MenuBar *bar = m.menuBar(shownMenuBar_);
    if (!bar)
        return;
    for (const Menu &menu : bar->menus) {
        if (menu.items.empty()) {
            if (QAction *action = menuActions_[menu.id])
                action->setEnabled(!m.menuItemRefusedWhileBusy(bar->handle, menu.id));
            continue;
        }
        for (const MenuItem &entry : menu.items)
            if (QAction *action = menuActions_[entry.id])
                action->setEnabled(!entry.dimmed && !m.menuItemRefusedWhileBusy(bar->handle, entry.id));
    }
}

void PanelView::syncControls()
{
    const Panel *p = Model::instance().panel(handle_);
    if (!p)
        return;
    for (auto it = controls_.begin(); it != controls_.end();) {
        if (!p->control(it->first))
            it = controls_.erase(it);
        else
            ++it;
    }
    for (const auto &c : p->controls)
        ensureControl(*c);
}

void PanelView::ensureControl(const Control &c)
{
    auto it = controls_.find(c.id);
    if (it != controls_.end() && it->second->kind() == c.kind && it->second->builtAsIndicator() == c.indicator)
        return;
    if (it != controls_.end())
        controls_.erase(it);
    auto view = ControlView::make(*this, c);
    if (view)
        controls_.emplace(c.id, std::move(view));
}

void PanelView::refreshControl(int id, Change what)
{
    const Control *c = Model::instance().control(handle_, id);
    ControlView *view = controlView(id);
    if (!c || !view || view->kind() != c->kind || view->builtAsIndicator() != c->indicator || what == Change::Created) {
        syncControls();
        refreshZOrder();
        refreshTabOrder();
        return;
    }
    view->refresh(what);
    if (what == Change::ZOrder)
        refreshZOrder();
}

void PanelView::refreshTable(int id, Change what, TableRows where)
{
    const Control *c = Model::instance().control(handle_, id);
    ControlView *view = controlView(id);
    if (!c || !view || view->kind() != c->kind)
        refreshControl(id, what);
    else
        view->refreshTable(what, where);
}

void PanelView::refreshZOrder()
{
    const Panel *p = Model::instance().panel(handle_);
    if (!p)
        return;
    // Back to front: whatever the order does not name first, then the order.
    for (const auto &[id, view] : controls_) {
        if (std::find(p->zOrder.begin(), p->zOrder.end(), id) == p->zOrder.end())
            view->raise();
    }
    for (auto it = p->zOrder.rbegin(); it != p->zOrder.rend(); ++it) {
        if (ControlView *view = controlView(*it))
            view->raise();
    }
}

void PanelView::refreshTabOrder()
{
    const Panel *p = Model::instance().panel(handle_);
    if (!p)
        return;
    std::vector<const Control *> order;
    for (const auto &c : p->controls)
        order.push_back(c.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const Control *a, const Control *b) { return a->tabPosition < b->tabPosition; });
    QWidget *previous = nullptr;
    for (const Control *c : order) {
        ControlView *view = controlView(c->id);
        QWidget *w = view ? view->widget() : nullptr;
        if (!w || w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void PanelView::setShown(bool shown)
{
    if (isSheet())
        return;
    const Panel *p = Model::instance().panel(handle_);
    if (p && p->parent != 0) {
        canvas_->setVisible(shown);
        return;
    }
    if (!window_ || !projection_.showsWindows())
        return;
    if (!shown) {
        window_->hide();
        return;
    }
    if (isNotice())
        placeNotice();
    window_->show();
    // The offscreen platform has no stacking and says so on every call.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        return;
    window_->raise();
    if (!window_->testAttribute(Qt::WA_ShowWithoutActivating))
        window_->activateWindow();
}

void PanelView::setModal(bool modal)
{
    if (!window_)
        return;
    const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (window_->windowModality() == wanted)
        return;
    const bool visible = window_->isVisible();
    if (visible)
        window_->hide();
    window_->setWindowModality(wanted);
    if (visible)
        window_->show();
}

void PanelView::showProgress(const Progress *progress)
{
    if (!window_ || (!progress && !progressStrip_))
        return;
    if (!progress) {
        progressStrip_->hide();
        return;
    }
    if (!progressStrip_) {
        progressStrip_ = new QWidget(window_);
        progressStrip_->setObjectName(QStringLiteral("progress"));
        auto *row = new QHBoxLayout(progressStrip_);
        row->setContentsMargins(6, 2, 6, 4);
        progressBar_ = new QProgressBar(progressStrip_);
        progressBar_->setFixedWidth(140);
        progressBar_->setFormat(QStringLiteral("%p %"));
        progressText_ = new FittingLabel(progressStrip_);
        // The text changes with every step; the window's width must not.
        progressText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(progressBar_);
        row->addWidget(progressText_, 1);
        window_->layout()->addWidget(progressStrip_);
    }
    progressBar_->setRange(0, progress->total);
    progressBar_->setValue(progress->done);
    progressText_->setText(fromUtf8(progressText(*progress)));
    progressStrip_->show();
}

void PanelView::focusControl(int id)
{
    ControlView *view = controlView(id);
    if (view && view->widget())
        view->widget()->setFocus(Qt::OtherFocusReason);
}

} // namespace ui::qt
