#include "platform/ui/qt/led.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace ui::qt {

Led::Led(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void Led::setState(bool on, QColor onColor, QColor offColor)
{
    if (on == on_ && onColor == onColor_ && offColor == offColor_)
        return;
    on_ = on;
    onColor_ = onColor;
    offColor_ = offColor;
    update();
}

void Led::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min(width(), height()) - 2.0;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    const QColor base = on_ ? onColor_ : offColor_.darker(110);

    // Bezel, then the lens with a highlight towards the upper left.
    p.setPen(QPen(QColor(70, 70, 70), 1.0));
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(r);
    const QRectF lens = r.adjusted(2, 2, -2, -2);
    QRadialGradient g(lens.center() - QPointF(lens.width() / 5, lens.height() / 5), lens.width() * 0.7);
    g.setColorAt(0.0, on_ ? base.lighter(170) : base.lighter(140));
    g.setColorAt(0.6, base);
    g.setColorAt(1.0, base.darker(on_ ? 140 : 160));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(lens);
}

} // namespace ui::qt
