// Round indicator lamp.
#pragma once

#include <QColor>
#include <QWidget>

namespace ui::qt {

class Led : public QWidget {
    Q_OBJECT
public:
    explicit Led(QWidget *parent = nullptr);
    void setState(bool on, QColor onColor, QColor offColor);
    bool isOn() const { return on_; }
    QColor shownColor() const { return on_ ? onColor_ : offColor_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool on_ = false;
    QColor onColor_{Qt::green};
    QColor offColor_{Qt::darkGray};
};

} // namespace ui::qt
