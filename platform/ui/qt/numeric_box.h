// Spin box for numeric controls: fixed or scientific notation with the
// control's number of decimals, integers for the integer data types.
#pragma once

#include <QDoubleSpinBox>

namespace ui::qt {

class NumericBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit NumericBox(QWidget *parent = nullptr);

    // decimals shown; the value itself keeps full precision.
    void setNotation(int decimals, bool scientific, bool integer);
    // Shows the value in the current notation even when it did not change.
    void showValue(double value);

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;

private:
    int shownDecimals_ = 0;
    bool scientific_ = false;
    bool integer_ = false;
};

} // namespace ui::qt
