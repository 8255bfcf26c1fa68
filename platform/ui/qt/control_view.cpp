#include "platform/ui/qt/control_view.h"

#include "platform/ui/qt/control_kinds.h"
#include "platform/ui/qt/panel_view.h"
#include "platform/ui/qt/projection.h"
#include "platform/ui/qt/text_format.h"

#include <QLabel>
#include <QWidget>

namespace ui::qt {

namespace {

// Room between a control and a label at its side.
constexpr int kLabelGap = 4;

} // namespace

std::unique_ptr<ControlView> ControlView::make(PanelView &owner, const Control &c)
{
    std::unique_ptr<ControlView> view;
    switch (c.kind) {
    case CTRL_COMMAND_BUTTON: view = makeCommandButtonView(owner, c); break;
    case CTRL_CHECK_BOX: view = makeCheckBoxView(owner, c); break;
    case CTRL_BINARY_SWITCH: view = makeBinarySwitchView(owner, c); break;
    case CTRL_NUMERIC: view = makeNumericView(owner, c); break;
    case CTRL_STRING: view = makeStringView(owner, c); break;
    case CTRL_TEXT_BOX: view = makeTextBoxView(owner, c); break;
    case CTRL_TEXT_MSG: view = makeTextMessageView(owner, c); break;
    case CTRL_RING: view = makeRingView(owner, c); break;
    case CTRL_LED: view = makeLedView(owner, c); break;
    case CTRL_TABLE: view = makeTableView(owner, c); break;
    case CTRL_LIST_BOX: view = makeListBoxView(owner, c); break;
    case CTRL_PICTURE: view = makePictureView(owner, c); break;
    case CTRL_CANVAS: view = makeCanvasView(owner, c); break;
    case CTRL_GRAPH: view = makeGraphView(owner, c); break;
    case CTRL_DECORATION: view = makeDecorationView(owner, c); break;
    case CTRL_TAB: view = makeTabView(owner, c); break;
    }
    if (view)
        view->init();
    return view;
}

ControlView::ControlView(PanelView &owner, const Control &c)
    : owner_(owner), id_(c.id), kind_(c.kind), indicator_(c.indicator)
{
}

ControlView::~ControlView()
{
    delete label_.data();
    delete widget_.data();
}

void ControlView::init()
{
    QWidget *canvas = owner_.canvas();
    widget_ = build(canvas);
    widget_->setProperty("tarvoPanel", owner_.handle());
    widget_->setProperty("tarvoControl", id_);
    const Control *c = control();
    widget_->setObjectName(fromUtf8(c->constant));
    if (labelPlace() == LabelPlace::Above || labelPlace() == LabelPlace::Right) {
        label_ = new QLabel(canvas);
        label_->setBuddy(widget_);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    refreshAll();
}

const Control *ControlView::control() const { return model().control(owner_.handle(), id_); }

int ControlView::panel() const { return owner_.handle(); }

void ControlView::act(int status)
{
    if (status < 0)
        refresh(Change::Value);
}

void ControlView::refreshAll()
{
    const Control *c = control();
    if (!c || !widget_)
        return;
    showLook(*c);
    showInsideLabel(*c);
    showContent(*c);
    showValue(*c);
    showLabel(*c);
    showGeometry(*c);
}

void ControlView::refresh(Change what)
{
    const Control *c = control();
    if (!c || !widget_)
        return;
    switch (what) {
    case Change::Value: showValue(*c); break;
    case Change::Items:
    case Change::Lines:
    case Change::Cells:
    case Change::Rows:
    case Change::Tab:
        showContent(*c);
        showValue(*c);
        // A tab control grows with its sheets.
        showGeometry(*c);
        break;
    case Change::Geometry:
        showGeometry(*c);
        showLabel(*c);
        break;
    case Change::Attributes:
    case Change::ZOrder:
    case Change::Created: refreshAll(); break;
    }
}

void ControlView::showLook(const Control &c)
{
    QPalette pal = widget_->palette();
    setEnabledTextColor(pal, QPalette::Text, rgbColor(c.textColor));
    pal.setColor(QPalette::Base, rgbColor(c.textBgColor));
    widget_->setPalette(pal);
    QFont f = widget_->font();
    f.setBold(c.bold);
    widget_->setFont(f);
}

void ControlView::showGeometry(const Control &c)
{
    widget_->setGeometry(owner_.placed(c));
    showSize(c);
    widget_->setVisible(c.visible);
    if (label_)
        label_->setVisible(c.visible && !label_->text().isEmpty());
    showEnabled();
}

void ControlView::showEnabled()
{
    const Control *c = control();
    if (!c || !widget_)
        return;
    const bool enabled = !c->dimmed && !model().dimmedWhileBusy(panel(), id_);
    widget_->setEnabled(enabled);
    if (label_)
        label_->setEnabled(enabled);
}

void ControlView::showLabel(const Control &c)
{
    if (labelPlace() == LabelPlace::Inside)
        showInsideLabel(c);
    if (!label_)
        return;
    label_->setText(mnemonicText(c.label));
    const int width = label_->sizeHint().width();
    const QRect at = owner_.placed(c);
    if (labelPlace() == LabelPlace::Above) {
        label_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label_->setGeometry(at.left(), at.top() - kLabelHeight, width, kLabelHeight - 1);
    } else {
        label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label_->setGeometry(at.right() + 1 + kLabelGap, at.top(), width, std::max(at.height(), kLabelHeight));
    }
    label_->setEnabled(widget_ && widget_->isEnabled());
    label_->setVisible(c.visible && !label_->text().isEmpty());
}

void ControlView::raise()
{
    if (label_)
        label_->raise();
    if (widget_)
        widget_->raise();
}

} // namespace ui::qt
