// Numerics, strings, text boxes, rings and list boxes.
#include "platform/ui/qt/control_kinds.h"
#include "platform/ui/qt/fitting_text.h"
#include "platform/ui/qt/numeric_box.h"
#include "platform/ui/qt/text_box_edit.h"
#include "platform/ui/qt/text_format.h"
#include "platform/ui/values.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace ui::qt {

namespace {

// Read-only fields show that they are not for typing into.
void showIndicatorLook(QWidget *w, bool indicator, const Control &c)
{
    QPalette pal = w->palette();
    setEnabledTextColor(pal, QPalette::Text, rgbColor(c.textColor));
    QColor base = rgbColor(c.textBgColor);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::Window, base);
    w->setPalette(pal);
    QFont f = w->font();
    f.setBold(c.bold);
    w->setFont(f);
    w->setFocusPolicy(indicator ? Qt::ClickFocus : Qt::StrongFocus);
}

class NumericView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    QWidget *build(QWidget *canvas) override
    {
        box_ = new NumericBox(canvas);
        QObject::connect(box_, &QDoubleSpinBox::valueChanged, box_,
                         [this](double v) { act(model().operatorSetValue(panel(), id(), v)); });
        return box_;
    }
    void showLook(const Control &c) override
    {
        showIndicatorLook(box_, c.indicator, c);
        box_->setReadOnly(c.indicator);
        box_->setButtonSymbols(c.indicator ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
        box_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    void showValue(const Control &c) override
    {
        const QSignalBlocker block(box_);
        double lo = 0, hi = 0;
        numericTypeLimits(c.dataType, &lo, &hi);
        if (c.hasRange) {
            lo = std::max(lo, c.minimum);
            hi = std::min(hi, c.maximum);
        }
        const bool integer = c.dataType != NumType::Double;
        box_->setNotation(c.precision, c.scientific, integer);
        box_->setRange(lo, std::max(lo, hi));
        box_->setSingleStep(c.step > 0 ? c.step : 1.0);
        box_->showValue(c.number);
    }

private:
    NumericBox *box_ = nullptr;
};

class StringView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    QWidget *build(QWidget *canvas) override
    {
        edit_ = new FittingLineEdit(canvas);
        QObject::connect(edit_, &QLineEdit::editingFinished, edit_, [this] {
            const Control *c = control();
            const QByteArray typed = edit_->text().toUtf8();
            if (c && !edit_->isReadOnly() && typed.toStdString() != c->text)
                act(model().operatorSetText(panel(), id(), typed.toStdString()));
        });
        return edit_;
    }
    void showLook(const Control &c) override
    {
        showIndicatorLook(edit_, c.indicator, c);
        edit_->setReadOnly(c.indicator);
    }
    void showValue(const Control &c) override
    {
        const QString text = fromUtf8(c.text);
        if (edit_->text() != text) {
            const QSignalBlocker block(edit_);
            edit_->setText(text);
            edit_->setCursorPosition(0);
        }
    }

private:
    QLineEdit *edit_ = nullptr;
};

class TextBoxView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    QWidget *build(QWidget *canvas) override
    {
        edit_ = new TextBoxEdit(canvas);
        edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
        QObject::connect(edit_, &TextBoxEdit::left, edit_, [this] {
            const Control *c = control();
            if (!c || edit_->isReadOnly() || !edit_->document()->isModified())
                return;
            edit_->document()->setModified(false);
            act(model().operatorSetText(panel(), id(), edit_->toPlainText().toUtf8().toStdString()));
        });
        QObject::connect(edit_->verticalScrollBar(), &QScrollBar::valueChanged, edit_, [this](int v) {
            if (!showing_)
                model().operatorScrollTextBox(panel(), id(), v);
        });
        return edit_;
    }
    void showLook(const Control &c) override
    {
        showIndicatorLook(edit_, c.indicator || c.noEditText, c);
        edit_->setReadOnly(c.indicator || c.noEditText);
        const Qt::ScrollBarPolicy bars = c.scrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        edit_->setVerticalScrollBarPolicy(bars);
        edit_->setHorizontalScrollBarPolicy(bars);
        QFont f = QApplication::font();
        if (fixedPitch(c.font)) {
            f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                           QStringLiteral("Nimbus Mono PS")});
            f.setStyleHint(QFont::Monospace);
        }
        f.setBold(c.bold);
        // As many lines as the model counts must fit the box's height.
        for (int px = QFontInfo(f).pixelSize(); px > 8 && QFontMetrics(f).lineSpacing() > kTextBoxLineHeight; --px)
            f.setPixelSize(px - 1);
        edit_->setFont(f);
        // The padding the model counts is the frame plus the document margin.
        // A box without scroll bars reads as a notice: a thin plain border
        // and some room at the sides.
        if (c.scrollBars) {
            edit_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            edit_->setSideMargin(0);
        } else {
            edit_->setFrameStyle(QFrame::Box | QFrame::Plain);
            edit_->setLineWidth(1);
            edit_->setSideMargin(6);
        }
        edit_->document()->setDocumentMargin(std::max(0, kTextBoxPadding / 2 - edit_->frameWidth()));
    }
    // Lines appended to what is shown cost the same however many came
    // before them: only the new ones are added.
    void showContent(const Control &c) override
    {
        const bool sameRevision = shownLines_ > 0 && c.linesRevision == shownRevision_;
        if (sameRevision && c.lines.size() == shownLines_)
            return;
        showing_ = true;
        const QSignalBlocker block(edit_->document());
        if (sameRevision && c.lines.size() > shownLines_) {
            for (std::size_t i = shownLines_; i < c.lines.size(); ++i)
                edit_->appendPlainText(fromUtf8(c.lines[i]));
        } else {
            QStringList lines;
            for (const std::string &line : c.lines)
                lines << fromUtf8(line);
            edit_->setPlainText(lines.join(u'\n'));
        }
        edit_->document()->setModified(false);
        shownRevision_ = c.linesRevision;
        shownLines_ = c.lines.size();
        showing_ = false;
    }
    void showValue(const Control &c) override
    {
        showContent(c);
        showing_ = true;
        edit_->verticalScrollBar()->setValue(c.firstVisibleLine);
        showing_ = false;
    }

private:
    static bool fixedPitch(const std::string &font)
    {
        const QString f = fromUtf8(font).toLower();
        return f.contains(QStringLiteral("mono")) || f.contains(QStringLiteral("courier")) ||
            f.contains(QStringLiteral("fixed"));
    }

    TextBoxEdit *edit_ = nullptr;
    int shownRevision_ = 0;
    std::size_t shownLines_ = 0; // none yet: the first content is set whole
    bool showing_ = false;
};

// A ring the operator can turn is a drop-down list; an indicator ring only
// names its current item.
class RingView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    QWidget *build(QWidget *canvas) override
    {
        const Control *c = control();
        if (c && c->indicator) {
            text_ = new QLineEdit(canvas);
            text_->setReadOnly(true);
            return text_;
        }
        combo_ = new QComboBox(canvas);
        QObject::connect(combo_, &QComboBox::activated, combo_,
                         [this](int index) { act(model().operatorPick(panel(), id(), index)); });
        return combo_;
    }
    void showLook(const Control &c) override { showIndicatorLook(widget(), c.indicator, c); }
    void showContent(const Control &c) override
    {
        if (!combo_)
            return;
        QStringList labels;
        for (const ListItem &item : c.items)
            labels << fromUtf8(item.label);
        QStringList shown;
        for (int i = 0; i < combo_->count(); ++i)
            shown << combo_->itemText(i);
        if (labels != shown) {
            const QSignalBlocker block(combo_);
            combo_->clear();
            combo_->addItems(labels);
        }
    }
    void showValue(const Control &c) override
    {
        if (combo_) {
            const QSignalBlocker block(combo_);
            combo_->setCurrentIndex(c.index);
            return;
        }
        const bool valid = c.index >= 0 && c.index < static_cast<int>(c.items.size());
        text_->setText(valid ? fromUtf8(c.items[static_cast<std::size_t>(c.index)].label) : QString());
        text_->setCursorPosition(0);
    }

private:
    QComboBox *combo_ = nullptr;
    QLineEdit *text_ = nullptr;
};

class ListBoxView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    QWidget *build(QWidget *canvas) override
    {
        list_ = new QListWidget(canvas);
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        // An entry wider than the list wraps onto a second line: all of it
        // shows, and there is no sideways scrolling to find its end.
        list_->setWordWrap(true);
        list_->setTextElideMode(Qt::ElideNone);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setResizeMode(QListView::Adjust);
        QObject::connect(list_, &QListWidget::currentRowChanged, list_, [this](int row) {
            if (row >= 0)
                act(model().operatorPick(panel(), id(), row));
        });
        QObject::connect(list_, &QListWidget::itemDoubleClicked, list_, [this](QListWidgetItem *item) {
            act(model().operatorPick(panel(), id(), list_->row(item), true));
        });
        return list_;
    }
    void showLook(const Control &c) override { showIndicatorLook(list_, c.indicator, c); }
    void showContent(const Control &c) override
    {
        QStringList labels;
        for (const ListItem &item : c.items)
            labels << fromUtf8(item.label);
        QStringList shown;
        for (int i = 0; i < list_->count(); ++i)
            shown << list_->item(i)->text();
        if (labels != shown) {
            const QSignalBlocker block(list_);
            list_->clear();
            list_->addItems(labels);
            for (int i = 0; i < list_->count(); ++i)
                list_->item(i)->setToolTip(labels[i]);
        }
    }
    void showValue(const Control &c) override
    {
        const QSignalBlocker block(list_);
        list_->setCurrentRow(c.index);
    }

private:
    QListWidget *list_ = nullptr;
};

} // namespace

std::unique_ptr<ControlView> makeNumericView(PanelView &owner, const Control &c)
{
    return std::make_unique<NumericView>(owner, c);
}

std::unique_ptr<ControlView> makeStringView(PanelView &owner, const Control &c)
{
    return std::make_unique<StringView>(owner, c);
}

std::unique_ptr<ControlView> makeTextBoxView(PanelView &owner, const Control &c)
{
    return std::make_unique<TextBoxView>(owner, c);
}

std::unique_ptr<ControlView> makeRingView(PanelView &owner, const Control &c)
{
    return std::make_unique<RingView>(owner, c);
}

std::unique_ptr<ControlView> makeListBoxView(PanelView &owner, const Control &c)
{
    return std::make_unique<ListBoxView>(owner, c);
}

} // namespace ui::qt
