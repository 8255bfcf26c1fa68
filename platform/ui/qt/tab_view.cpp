// The tab control made from a canvas: each sheet is the surface of a panel.
#include "platform/ui/qt/control_kinds.h"
#include "platform/ui/qt/panel_view.h"
#include "platform/ui/qt/projection.h"
#include "platform/ui/qt/text_format.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

namespace ui::qt {

namespace {

class TabView : public ControlView {
public:
    using ControlView::ControlView;
    // The sheets belong to their panels, not to this tab control.
    ~TabView() override
    {
        if (!tabs_)
            return;
        while (tabs_->count() > 0) {
            QWidget *page = tabs_->widget(0);
            tabs_->removeTab(0);
            page->hide();
            page->setParent(nullptr);
        }
    }

protected:
    LabelPlace labelPlace() const override { return LabelPlace::None; }
    QWidget *build(QWidget *canvas) override
    {
        tabs_ = new QTabWidget(canvas);
        tabs_->setDocumentMode(false);
        QObject::connect(tabs_, &QTabWidget::currentChanged, tabs_, [this](int index) {
            if (index >= 0)
                act(model().operatorChooseTab(panel(), id(), index));
        });
        return tabs_;
    }
    void showLook(const Control &) override {}
    void showContent(const Control &c) override
    {
        const QSignalBlocker block(tabs_);
        const std::vector<int> &sheets = c.tab.sheets;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            QWidget *page = owner_.projection().sheetCanvas(sheets[i]);
            if (!page)
                continue;
            const int at = tabs_->indexOf(page);
            const Panel *p = model().panel(sheets[i]);
            const QString title = p ? mnemonicText(p->title) : QString();
            if (at < 0)
                tabs_->insertTab(static_cast<int>(i), page, title);
            else if (at != static_cast<int>(i)) {
                tabs_->removeTab(at);
                tabs_->insertTab(static_cast<int>(i), page, title);
            } else if (tabs_->tabText(at) != title) {
                tabs_->setTabText(at, title);
            }
        }
        while (tabs_->count() > static_cast<int>(sheets.size()))
            tabs_->removeTab(tabs_->count() - 1);
    }
    void showValue(const Control &c) override
    {
        const QSignalBlocker block(tabs_);
        if (c.tab.shown >= 0 && c.tab.shown < tabs_->count())
            tabs_->setCurrentIndex(c.tab.shown);
        showEnabled();
    }
    // The sheet on screen stays live for what the operation allows on it;
    // the other sheets cannot be chosen meanwhile.
    void showEnabled() override
    {
        const Control *c = control();
        if (!c || !tabs_)
            return;
        tabs_->setEnabled(!c->dimmed);
        const bool refused = model().refusedWhileBusy(panel(), id());
        for (int i = 0; i < tabs_->count(); ++i)
            tabs_->tabBar()->setTabEnabled(i, !refused || i == tabs_->currentIndex());
    }

private:
    QPointer<QTabWidget> tabs_;
};

} // namespace

std::unique_ptr<ControlView> makeTabView(PanelView &owner, const Control &c)
{
    return std::make_unique<TabView>(owner, c);
}

} // namespace ui::qt
