// Command buttons, check boxes and binary switches.
#include "platform/ui/qt/binary_switch.h"
#include "platform/ui/qt/control_kinds.h"
#include "platform/ui/qt/text_format.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalBlocker>

namespace ui::qt {

namespace {

void showTextLook(QWidget *w, const Control &c)
{
    QFont f = w->font();
    f.setBold(c.bold);
    w->setFont(f);
}

class CommandButtonView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    LabelPlace labelPlace() const override { return LabelPlace::Inside; }
    QWidget *build(QWidget *canvas) override
    {
        button_ = new QPushButton(canvas);
        button_->setAutoDefault(false);
        QObject::connect(button_, &QPushButton::clicked, button_,
                         [this] { act(model().operatorPress(panel(), id())); });
        return button_;
    }
    void showInsideLabel(const Control &c) override
    {
        button_->setText(mnemonicText(c.label));
        fitText(c);
    }
    void showLook(const Control &c) override
    {
        fitText(c);
        // White is every control's colour until told otherwise; a button
        // keeps its usual face unless given a colour of its own.
        QPalette pal = QApplication::palette(button_);
        if ((c.textBgColor & 0xFFFFFF) != 0xFFFFFF)
            pal.setColor(QPalette::Button, rgbColor(c.textBgColor));
        setEnabledTextColor(pal, QPalette::ButtonText, rgbColor(c.textColor));
        button_->setPalette(pal);
    }
    void showValue(const Control &) override {}

private:
    // A face too narrow for its text gets a smaller font rather than a
    // clipped word.
    void fitText(const Control &c)
    {
        QFont f = QApplication::font();
        f.setBold(c.bold);
        const int room = c.width - 8;
        const QString text = plainText(c.label);
        for (int px = QFontInfo(f).pixelSize(); px > 8; --px) {
            f.setPixelSize(px);
            if (QFontMetrics(f).horizontalAdvance(text) <= room)
                break;
        }
        button_->setFont(f);
    }

    QPushButton *button_ = nullptr;
};

class CheckBoxView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    LabelPlace labelPlace() const override { return LabelPlace::Inside; }
    QWidget *build(QWidget *canvas) override
    {
        box_ = new QCheckBox(canvas);
        QObject::connect(box_, &QCheckBox::clicked, box_,
                         [this](bool checked) { act(model().operatorSetValue(panel(), id(), checked ? 1.0 : 0.0)); });
        return box_;
    }
    void showInsideLabel(const Control &c) override { box_->setText(mnemonicText(c.label)); }
    void showLook(const Control &c) override { showTextLook(box_, c); }
    void showValue(const Control &c) override
    {
        const QSignalBlocker block(box_);
        box_->setChecked(c.number != 0.0);
    }

private:
    QCheckBox *box_ = nullptr;
};

class BinarySwitchView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    QWidget *build(QWidget *canvas) override
    {
        switch_ = new BinarySwitch(canvas);
        QObject::connect(switch_, &BinarySwitch::flipped, switch_,
                         [this](bool on) { act(model().operatorSetValue(panel(), id(), on ? 1.0 : 0.0)); });
        return switch_;
    }
    void showLook(const Control &c) override { showTextLook(switch_, c); }
    void showValue(const Control &c) override
    {
        switch_->setTexts(fromUtf8(c.offText), fromUtf8(c.onText));
        switch_->setValue(c.number != 0.0);
    }

private:
    BinarySwitch *switch_ = nullptr;
};

} // namespace

std::unique_ptr<ControlView> makeCommandButtonView(PanelView &owner, const Control &c)
{
    return std::make_unique<CommandButtonView>(owner, c);
}

std::unique_ptr<ControlView> makeCheckBoxView(PanelView &owner, const Control &c)
{
    return std::make_unique<CheckBoxView>(owner, c);
}

std::unique_ptr<ControlView> makeBinarySwitchView(PanelView &owner, const Control &c)
{
    return std::make_unique<BinarySwitchView>(owner, c);
}

} // namespace ui::qt
