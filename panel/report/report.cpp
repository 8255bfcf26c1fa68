#include "panel/report/report.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

#include "panel/report/report_html.h"
#include "panel/results/chart_graph.h"
#include "platform/ui/qt/graph_painter.h"

namespace report {

namespace {

// Drawn large, so that it stays sharp when the page scales it down; each
// chart under its title.
QImage pictureOf(const Picture &picture)
{
    const int charts = static_cast<int>(picture.size());
    QImage image(charts > 1 ? 2600 : 2000, 1150, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(30);
    const double width = static_cast<double>(image.width()) / std::max(charts, 1);
    const double titleHeight = font.pixelSize() * 2.0;
    for (int i = 0; i < charts; ++i) {
        const QRectF area(i * width, 0, width, image.height());
        QFont bold = font;
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(Qt::black);
        painter.drawText(area.adjusted(font.pixelSize(), 0, 0, 0).topLeft() + QPointF(0, font.pixelSize() * 1.3),
                         QString::fromStdString(picture[i].title));
        painter.setFont(font);
        ui::qt::paintGraph(painter, area.adjusted(0, titleHeight, -font.pixelSize() / 2.0, 0),
                           results::graphOf(picture[i]));
    }
    return image;
}

} // namespace

bool writePdf(const results::Job &job, const std::string &path, std::string *problem)
{
    const std::string createdOn = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    const Layout layout = layOut(job, createdOn);

    QTextDocument document;
    QFont font("DejaVu Sans");
    font.setPointSizeF(8);
    document.setDefaultFont(font);
    for (std::size_t i = 0; i < layout.pictures.size(); ++i)
        document.addResource(QTextDocument::ImageResource, QUrl("chart:" + QString::number(i)),
                             pictureOf(layout.pictures[i]));
    document.setHtml(QString::fromStdString(layout.html));
    // Laid out in pages of the content's size, so images span the width.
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
