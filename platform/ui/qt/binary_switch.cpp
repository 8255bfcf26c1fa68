#include "platform/ui/qt/binary_switch.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace ui::qt {

namespace {

constexpr qreal kPad = 5; // text to segment edge

} // namespace

BinarySwitch::BinarySwitch(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void BinarySwitch::setTexts(const QString &offText, const QString &onText)
{
    if (offText == offText_ && onText == onText_)
        return;
    offText_ = offText;
    onText_ = onText;
    update();
}

void BinarySwitch::setValue(bool on)
{
    if (on_ != on) {
        on_ = on;
        update();
    }
}

void BinarySwitch::flip()
{
    if (isEnabled())
        emit flipped(!on_);
}

QFont BinarySwitch::fittingFont() const
{
    // Both texts stay readable on a narrow switch: the font gives way first.
    QFont f = font();
    f.setBold(true);
    int px = QFontInfo(f).pixelSize();
    for (; px > 8; --px) {
        f.setPixelSize(px);
        const QFontMetrics fm(f);
        if (fm.horizontalAdvance(offText_) + fm.horizontalAdvance(onText_) + 4 * kPad <= width())
            break;
    }
    f.setPixelSize(px);
    return f;
}

qreal BinarySwitch::offSegmentWidth(const QFont &f) const
{
    const QFontMetrics fm(f);
    const qreal offW = fm.horizontalAdvance(offText_) + 2 * kPad;
    const qreal onW = fm.horizontalAdvance(onText_) + 2 * kPad;
    const qreal extra = std::max<qreal>(0, width() - offW - onW);
    return offW + extra / 2;
}

void BinarySwitch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (vertical()) {
        flip();
        return;
    }
    // A click on the unlit side chooses it.
    const bool onSide = event->position().x() >= offSegmentWidth(fittingFont());
    if (onSide != on_)
        flip();
}

void BinarySwitch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        flip();
        return;
    }
    if (!vertical() && ((event->key() == Qt::Key_Left && on_) || (event->key() == Qt::Key_Right && !on_))) {
        flip();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BinarySwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (vertical())
        paintLever(p);
    else
        paintSegments(p);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// Two segments side by side, value 0 on the left; the current one is lit.
void BinarySwitch::paintSegments(QPainter &p)
{
    const bool enabled = isEnabled();
    const QFont f = fittingFont();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal split = offSegmentWidth(f);
    const QRectF offRect(frame.left(), frame.top(), split - frame.left(), frame.height());
    const QRectF onRect(split, frame.top(), frame.right() - split, frame.height());
    const QRectF lit = on_ ? onRect : offRect;
    const QRectF unlit = on_ ? offRect : onRect;

    QLinearGradient face(frame.topLeft(), frame.bottomLeft());
    face.setColorAt(0, QColor(252, 252, 252));
    face.setColorAt(1, QColor(222, 222, 222));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(face);
    p.drawRoundedRect(frame, 3, 3);

    QLinearGradient glow(lit.topLeft(), lit.bottomLeft());
    const QColor base = enabled ? QColor(46, 92, 138) : QColor(150, 150, 150);
    glow.setColorAt(0, base.lighter(125));
    glow.setColorAt(1, base);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(lit.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.drawLine(QPointF(split, frame.top() + 3), QPointF(split, frame.bottom() - 3));

    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(lit, Qt::AlignCenter, on_ ? onText_ : offText_);
    QFont plain = f;
    plain.setBold(false);
    p.setFont(plain);
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(unlit, Qt::AlignCenter, on_ ? offText_ : onText_);
}

// A lever in a slot with value 1 at the top, the texts beside its ends.
void BinarySwitch::paintLever(QPainter &p)
{
    const QPalette &pal = palette();
    const qreal w = 14, h = height() - 4.0;
    const QRectF slot(2, 2, w, h);
    const QRectF knob =
        on_ ? QRectF(slot.left(), slot.top(), w, h / 2) : QRectF(slot.left(), slot.bottom() - h / 2, w, h / 2);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(isEnabled() ? QColor(60, 60, 60) : QColor(140, 140, 140));
    p.drawRoundedRect(slot, 3, 3);
    QLinearGradient g(knob.topLeft(), knob.bottomRight());
    g.setColorAt(0, QColor(250, 250, 250));
    g.setColorAt(1, QColor(175, 175, 175));
    p.setBrush(g);
    p.drawRoundedRect(knob.adjusted(1, 1, -1, -1), 2, 2);

    const QRectF onArea(slot.right() + 6, 0, width() - slot.right() - 6, height() / 2.0);
    const QRectF offArea(slot.right() + 6, height() / 2.0, width() - slot.right() - 6, height() / 2.0);
    QFont bold = font();
    bold.setBold(true);
    const QColor lit = pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    const QColor dim = pal.color(QPalette::Disabled, QPalette::WindowText);
    p.setFont(on_ ? bold : font());
    p.setPen(on_ ? lit : dim);
    p.drawText(onArea, Qt::AlignLeft | Qt::AlignVCenter, onText_);
    p.setFont(on_ ? font() : bold);
    p.setPen(on_ ? dim : lit);
    p.drawText(offArea, Qt::AlignLeft | Qt::AlignVCenter, offText_);
}

} // namespace ui::qt
