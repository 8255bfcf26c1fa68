#include "panel/report/report.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cmath>

#include "panel/lab/report_number.h"
#include "panel/report/chart_object.h"
#include "panel/report/report_html.h"

namespace report {

namespace {

// Below each page's content: the report's number and "стр. x из y".
constexpr int footerHeight = 24;

void printPages(QTextDocument &document, QPdfWriter &pdf, const QString &number)
{
    QPainter painter(&pdf);
    const QRectF area = pdf.pageLayout().paintRectPixels(pdf.resolution());
    const double scale = area.width() / pageWidth;
    painter.scale(scale, scale);
    const double bodyHeight = document.pageSize().height();
    const int pages = document.pageCount();
    QFont footer("DejaVu Sans");
    // In the document's pixels, as the page is scaled.
    footer.setPixelSize(9);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            pdf.newPage();
        painter.save();
        painter.translate(0, -page * bodyHeight);
        const QRectF clip(0, page * bodyHeight, pageWidth, bodyHeight);
        painter.setClipRect(clip);
        document.drawContents(&painter, clip);
        painter.restore();
        painter.setFont(footer);
        painter.setPen(Qt::black);
        const QRectF line(0, bodyHeight + footerHeight / 3.0, pageWidth, footerHeight);
        painter.drawLine(QPointF(0, bodyHeight + 4), QPointF(pageWidth, bodyHeight + 4));
        painter.drawText(line, Qt::AlignLeft | Qt::AlignTop, "Отчёт о поверке № " + number);
        painter.drawText(line, Qt::AlignRight | Qt::AlignTop, QString("стр. %1 из %2").arg(page + 1).arg(pages));
    }
}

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

// Written whole or not at all; since: the drift section's data, if any.
bool writeReport(const results::Job &job, const history::SinceLast *since, const std::string &path,
                 std::string *problem, std::string *taken)
{
    if (!job.hasResults()) {
        *problem = noResultsText;
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const std::string createdOn = now.toString("yyyy-MM-dd HH:mm:ss").toStdString();
    std::string why;
    const std::optional<std::string> number = lab::nextReportNumber(lab::stateFolder(), now.date().year(), &why);
    if (!number) {
        *problem = "номер отчёта: " + why;
        return false;
    }
    const Layout layout = layOut(job, *number, createdOn, since);

    QTextDocument document;
    QFont font("DejaVu Sans");
    font.setPointSizeF(8);
    document.setDefaultFont(font);
    document.setHtml(QString::fromStdString(layout.html));
    ChartObjects charts(document, layout.pictures);
    // Laid out in pages of the content's size, so charts span the width.
    document.setDocumentMargin(0);
    document.setPageSize(QSizeF(pageWidth, pageHeight - footerHeight));
    keepBreaksFromLeavingBlankPages(document);

    // A report is either there whole or not at all.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = file.errorString().toStdString();
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(QString::fromStdString("Отчёт о поверке модуля ТАРВО № " + *number));
        pdf.setCreator("p_tarvo");
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 12, 12),
                                      QPageLayout::Millimeter));
        printPages(document, pdf, QString::fromStdString(*number));
    }
    if (!file.commit()) {
        *problem = file.errorString().toStdString();
        return false;
    }
    if (taken)
        *taken = *number;
    return true;
}

} // namespace

bool writePdf(const results::Job &job, const std::string &path, std::string *problem, std::string *taken)
{
    return writeReport(job, nullptr, path, problem, taken);
}

bool writePdf(const results::Job &job, const history::SinceLast &since, const std::string &path, std::string *problem,
              std::string *taken)
{
    return writeReport(job, &since, path, problem, taken);
}

} // namespace report
