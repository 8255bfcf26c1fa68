// Small text conversions shared by the widgets: shortcut markers and the
// way numbers are written in numeric controls and table cells.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <string>

namespace ui::qt {

// "__Закрыть" -> "&Закрыть"; a literal '&' is doubled so it stays visible.
QString mnemonicText(const std::string &label);
// The label without its shortcut marker, for places that cannot underline.
QString plainText(const std::string &label);

// Fixed notation with `decimals` places, or scientific ("1.500E+00") when asked.
QString formatNumber(double value, int decimals, bool scientific);
// Parses what formatNumber writes (and plain input such as "2,5" or "1e-3").
bool parseNumber(const QString &text, double *value);

// 0xRRGGBB as the model keeps colours.
inline QColor rgbColor(int rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb & 0xFFFFFF)); }

// A text colour for the enabled states only: a dimmed control keeps the
// style's grey text, so it looks dimmed whatever colour it was given.
inline void setEnabledTextColor(QPalette &pal, QPalette::ColorRole role, const QColor &color)
{
    pal.setColor(QPalette::Active, role, color);
    pal.setColor(QPalette::Inactive, role, color);
}

QString fromUtf8(const std::string &text);

} // namespace ui::qt
