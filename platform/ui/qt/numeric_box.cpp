#include "platform/ui/qt/numeric_box.h"

#include "platform/ui/qt/text_format.h"

#include <QLineEdit>

#include <cmath>

namespace ui::qt {

NumericBox::NumericBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    // The spin box rounds its value to decimals(); keep that far below the
    // smallest value a control can show so the model's number survives.
    QDoubleSpinBox::setDecimals(12);
    setKeyboardTracking(false);
    setAccelerated(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void NumericBox::setNotation(int decimals, bool scientific, bool integer)
{
    shownDecimals_ = integer ? 0 : decimals;
    scientific_ = scientific && !integer;
    integer_ = integer;
}

void NumericBox::showValue(double value)
{
    const QSignalBlocker block(this);
    setValue(value);
    lineEdit()->setText(textFromValue(this->value()));
}

QString NumericBox::textFromValue(double value) const
{
    if (integer_)
        return QString::number(static_cast<long long>(std::llround(value)));
    return formatNumber(value, shownDecimals_, scientific_);
}

double NumericBox::valueFromText(const QString &text) const
{
    double v = 0.0;
    if (!parseNumber(text, &v))
        return value();
    return integer_ ? std::round(v) : v;
}

QValidator::State NumericBox::validate(QString &text, int &) const
{
    double v = 0.0;
    if (parseNumber(text, &v))
        return QValidator::Acceptable;
    // Anything a number can grow from while it is being typed.
    for (QChar c : text) {
        if (!(c.isDigit() || c == u'-' || c == u'+' || c == u'.' || c == u',' || c == u'e' || c == u'E' || c == u' '))
            return QValidator::Invalid;
    }
    return QValidator::Intermediate;
}

} // namespace ui::qt
