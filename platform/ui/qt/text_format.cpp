/*
 * Converts the model's UTF-8 labels and numbers to the QString text the widgets show, and typed
 * text back to a number. Both label functions go through fromUtf8 first. Nothing here keeps state.
 */
#include "platform/ui/qt/text_format.h"

#include <algorithm>
#include <cmath>

namespace ui::qt {

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString mnemonicText(const std::string &label)
{
    QString in = fromUtf8(label);
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Each pair of underscores gives one '&', so "___A" becomes "&_A"; a single underscore is
        // copied as it is.
        if (in[i] == u'_' && i + 1 < in.size() && in[i + 1] == u'_') {
            out += u'&';
            ++i;
        } else if (in[i] == u'&') {
            out += QStringLiteral("&&");
        } else {
            out += in[i];
        }
    }
    return out;
}

QString plainText(const std::string &label)
{
    QString text = fromUtf8(label);
    text.replace(QStringLiteral("__"), QString());
    return text;
}

QString formatNumber(double value, int decimals, bool scientific)
{
    if (!std::isfinite(value))
        return QString::number(value);
    decimals = std::clamp(decimals, 0, 15);
    if (!scientific)
        return QString::number(value, 'f', decimals);
    return QString::number(value, 'E', decimals);
}

bool parseNumber(const QString &text, double *value)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    if (t.isEmpty())
        return false;
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace ui::qt
