// Two-position switch that shows both of its value texts; the lit one is
// the current value.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

namespace ui::qt {

class BinarySwitch : public QWidget {
    Q_OBJECT
public:
    explicit BinarySwitch(QWidget *parent = nullptr);
    void setTexts(const QString &offText, const QString &onText);
    void setValue(bool on);
    bool value() const { return on_; }

signals:
    // The operator flipped the switch.
    void flipped(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool vertical() const { return height() >= 34; }
    void flip();
    QFont fittingFont() const;
    qreal offSegmentWidth(const QFont &font) const;
    void paintSegments(QPainter &p);
    void paintLever(QPainter &p);

    bool on_ = false;
    QString offText_, onText_;
};

} // namespace ui::qt
