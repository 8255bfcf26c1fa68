// Pictures of the panels, drawn rather than loaded: a badge of the VXI bus
// and an emblem of a programmable DC source (a DAC staircase). The image
// name of the control chooses which.
#pragma once

#include <QString>
#include <QWidget>

namespace ui::qt {

class PictureArt : public QWidget {
    Q_OBJECT
public:
    explicit PictureArt(QWidget *parent = nullptr);
    // Names containing "vxi" give the bus badge; anything else the emblem.
    void setImageName(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBusBadge(QPainter &p, const QRectF &r);
    void paintSourceEmblem(QPainter &p, const QRectF &r);

    QString name_;
};

} // namespace ui::qt
