// One-line texts that never clip silently: a text too long for its field is
// drawn a little smaller, and if it still does not fit, cut with an ellipsis;
// the whole text is then the field's tooltip. What the field holds (text())
// is always the whole text.
#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QString>

namespace ui::qt {

// The font and the text to draw `text` in `width` pixels: `font` itself when
// it fits, else a smaller size down to a readable minimum, then cut.
struct FittedText {
    QFont font;
    QString shown;
    bool whole = true; // shown is the whole text
};
FittedText fitText(const QFont &font, const QString &text, int width);

// A read-only line (a status line): fits its text as above.
class FittingLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A one-line label (the progress strip's text): the same.
class FittingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ui::qt
