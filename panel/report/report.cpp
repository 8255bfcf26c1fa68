#include "panel/report/report.h"

#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include "panel/report/chart_object.h"
#include "panel/report/report_html.h"

namespace report {

bool writePdf(const results::Job &job, const std::string &path, std::string *problem)
{
    if (!job.hasResults()) {
        *problem = noResultsText;
        return false;
    }
    const std::string createdOn = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    const Layout layout = layOut(job, createdOn);

    QTextDocument document;
    QFont font("DejaVu Sans");
    font.setPointSizeF(8);
    document.setDefaultFont(font);
    document.setHtml(QString::fromStdString(layout.html));
    ChartObjects charts(document, layout.pictures);
    // Laid out in pages of the content's size, so charts span the width.
    document.setDocumentMargin(0);
    document.setPageSize(QSizeF(pageWidth, pageHeight));

    // A report is either there whole or not at all.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = file.errorString().toStdString();
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setTitle("Отчёт о поверке модуля ТАРВО");
        pdf.setCreator("p_tarvo");
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 12, 12),
                                      QPageLayout::Millimeter));
        document.print(&pdf);
    }
    if (!file.commit()) {
        *problem = file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace report
