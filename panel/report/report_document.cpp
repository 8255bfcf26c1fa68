#include "panel/report/report_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Where the last thing shown before a block ends: the block before it, or a
// table's last row, whose cells may end at different heights. An empty block
// shows nothing; Qt tucks the one after each table into the table's foot.
double shownBottomBefore(const QTextBlock &block, QAbstractTextDocumentLayout &layout)
{
    for (QTextBlock before = block.previous(); before.isValid(); before = before.previous()) {
        if (const QTextTable *table = QTextCursor(before).currentTable()) {
            double bottom = 0;
            for (int column = 0; column < table->columns(); ++column) {
                const QTextBlock cell = table->cellAt(table->rows() - 1, column).lastCursorPosition().block();
                bottom = std::max(bottom, layout.blockBoundingRect(cell).bottom());
            }
            return bottom;
        }
        if (before.length() > 1)
            return layout.blockBoundingRect(before).bottom();
    }
    return 0;
}

// Qt makes a page break before a block by moving on from the page its
// layout stands on; after a table, that is the page where the table's frame
// ends. A table filled to the foot of its page ends at the very top of the
// next one, so the block went a page further, leaving a page with nothing
// but its footer. Without its break, the block starts that page by itself.
void keepBreaksFromLeavingBlankPages(QTextDocument &document)
{
    const double page = document.pageSize().height();
    QAbstractTextDocumentLayout &layout = *document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!(format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
            continue;
        const double shown = shownBottomBefore(block, layout);
        const int lastShownPage = static_cast<int>(std::ceil(shown / page)) - 1;
        if (lastShownPage < static_cast<int>(layout.blockBoundingRect(block).top() / page) - 1) {
            format.setPageBreakPolicy(format.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(format);
            // Laid out anew from the start: laying out only the change, Qt
            // dropped blocks further on.
            document.setPageSize(document.pageSize());
        }
    }
}

// The text in the report's font. A word is never broken: a table's column is
// at least as wide as its longest word, so a header breaks between words.
QTextDocument &filled(QTextDocument &document, const Layout &layout)
{
    QFont font("DejaVu Sans");
    font.setPointSizeF(8);
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setHtml(QString::fromStdString(layout.html));
    return document;
}

} // namespace

Typeset::Typeset(const Layout &layout) : charts(filled(document, layout), layout.pictures)
{
    // Laid out in pages of the content's size, so charts span the width.
    document.setDocumentMargin(0);
    document.setPageSize(QSizeF(pageWidth, pageHeight - footerHeight));
    keepBreaksFromLeavingBlankPages(document);
}

} // namespace report
