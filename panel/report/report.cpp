#include "panel/report/report.h"

#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "panel/lab/report_number.h"
#include "panel/report/report_document.h"

namespace report {

namespace {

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

    Typeset typeset(layout);
    QTextDocument &document = typeset.document;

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
