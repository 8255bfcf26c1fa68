// Multi-line text field that tells when the operator leaves it, so what was
// typed reaches the model once, not at every keystroke.
#pragma once

#include <QPlainTextEdit>

namespace ui::qt {

class TextBoxEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Room left and right of the text, in the box's own colour.
    void setSideMargin(int pixels)
    {
        setViewportMargins(pixels, 0, pixels, 0);
        setAutoFillBackground(pixels > 0);
    }

signals:
    void left();

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        emit left();
    }
};

} // namespace ui::qt
