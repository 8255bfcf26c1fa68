#include "platform/ui/qt/fitting_text.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace ui::qt {

namespace {

// Smaller than this the status line is hard to read at the bench.
constexpr int kSmallestPixels = 10;

// The tooltip tells the whole text only while the field cuts it.
void showWholeIn(QWidget *w, const FittedText &fit, const QString &text)
{
    const QString tip = fit.whole ? QString() : text;
    if (w->toolTip() != tip)
        w->setToolTip(tip);
}

} // namespace

FittedText fitText(const QFont &font, const QString &text, int width)
{
    FittedText out{font, text, true};
    if (QFontMetrics(font).horizontalAdvance(text) <= width)
        return out;
    const int own = QFontInfo(font).pixelSize();
    const int least = std::min(own, std::max(kSmallestPixels, own * 4 / 5));
    for (int px = own - 1; px >= least; --px) {
        out.font.setPixelSize(px);
        if (QFontMetrics(out.font).horizontalAdvance(text) <= width)
            return out;
    }
    out.shown = QFontMetrics(out.font).elidedText(text, Qt::ElideRight, width);
    out.whole = false;
    return out;
}

void FittingLineEdit::paintEvent(QPaintEvent *event)
{
    if (!isReadOnly() || hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    // The room QLineEdit gives its text: the contents less its margins.
    const QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).adjusted(2, 0, -2, 0);
    const FittedText fit = fitText(font(), text(), room.width());
    showWholeIn(this, fit, text());
    if (fit.whole && fit.font == font()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &painter, this);
    painter.setFont(fit.font);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, fit.shown);
}

void FittingLabel::paintEvent(QPaintEvent *event)
{
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const FittedText fit = fitText(font(), text(), room.width());
    showWholeIn(this, fit, text());
    if (fit.whole && fit.font == font()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(fit.font);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(room, static_cast<int>(alignment()), fit.shown);
}

} // namespace ui::qt
