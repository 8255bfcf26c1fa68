#include "platform/ui/qt/picture_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ui::qt {

PictureArt::PictureArt(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void PictureArt::setImageName(const QString &name)
{
    if (name != name_) {
        name_ = name;
        update();
    }
}

void PictureArt::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (name_.contains(QStringLiteral("vxi"), Qt::CaseInsensitive))
        paintBusBadge(p, r);
    else
        paintSourceEmblem(p, r);
}

void PictureArt::paintBusBadge(QPainter &p, const QRectF &r)
{
    QLinearGradient bg(r.topLeft(), r.bottomLeft());
    bg.setColorAt(0, QColor(28, 64, 130));
    bg.setColorAt(1, QColor(10, 30, 75));
    p.setPen(QPen(QColor(8, 20, 50), 1));
    p.setBrush(bg);
    const qreal radius = std::min(r.width(), r.height()) / 8.0;
    p.drawRoundedRect(r, radius, radius);

    // Backplane connector pins along the bottom edge.
    const qreal pinsTop = r.bottom() - r.height() * 0.22;
    const int pins = std::max(4, static_cast<int>(r.width() / 7));
    const qreal pitch = (r.width() - 2 * radius) / pins;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 178, 74));
    for (int i = 0; i < pins; ++i)
        p.drawRect(QRectF(r.left() + radius + i * pitch + pitch * 0.25, pinsTop, pitch * 0.5, r.height() * 0.12));

    QFont f = p.font();
    f.setBold(true);
    f.setItalic(true);
    f.setPixelSize(std::max(8, static_cast<int>(r.height() * 0.5)));
    f.setLetterSpacing(QFont::PercentageSpacing, 110);
    p.setFont(f);
    p.setPen(QColor(245, 245, 250));
    p.drawText(QRectF(r.left(), r.top(), r.width(), pinsTop - r.top()), Qt::AlignCenter, QStringLiteral("VXI"));
}

void PictureArt::paintSourceEmblem(QPainter &p, const QRectF &r)
{
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, QColor(36, 110, 112));
    bg.setColorAt(1, QColor(14, 58, 66));
    p.setPen(QPen(QColor(10, 40, 44), 1));
    p.setBrush(bg);
    const qreal radius = std::min(r.width(), r.height()) / 8.0;
    p.drawRoundedRect(r, radius, radius);

    // A DAC staircase climbing towards the ideal straight line.
    const QRectF plot = r.adjusted(r.width() * 0.16, r.height() * 0.18, -r.width() * 0.14, -r.height() * 0.2);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    const int steps = 6;
    QPainterPath stair(plot.bottomLeft());
    for (int i = 0; i < steps; ++i) {
        const qreal x = plot.left() + plot.width() * (i + 1) / steps;
        const qreal y = plot.bottom() - plot.height() * (i + 1) / steps;
        stair.lineTo(stair.currentPosition().x(), y);
        stair.lineTo(x, y);
    }
    p.setPen(
        QPen(QColor(120, 230, 170), std::max(1.5, r.height() / 28.0), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stair);
    p.setPen(QPen(QColor(255, 210, 90), std::max(1.0, r.height() / 40.0), Qt::DashLine));
    p.drawLine(plot.bottomLeft(), plot.topRight());
}

} // namespace ui::qt
