#include "panel/report/chart_object.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "panel/results/chart_graph.h"
#include "platform/ui/qt/graph_painter.h"

namespace report {

namespace {

constexpr int chartObjectType = QTextFormat::UserObject + 1;
constexpr int pictureIndex = QTextFormat::UserProperty + 1;

// The drawing's own units: text sizes and line widths are set in them, and
// the whole is scaled to the width the page gives it.
constexpr double drawingHeight = 1150;
double drawingWidth(const Picture &picture) { return picture.size() > 1 ? 2600 : 2000; }

void draw(QPainter &painter, const Picture &picture)
{
    const double width = drawingWidth(picture);
    painter.fillRect(QRectF(0, 0, width, drawingHeight), Qt::white);
    QFont font("DejaVu Sans");
    font.setPixelSize(30);
    const int charts = static_cast<int>(picture.size());
    const double chartWidth = width / std::max(charts, 1);
    const double titleHeight = font.pixelSize() * 2.0;
    for (int i = 0; i < charts; ++i) {
        const QRectF area(i * chartWidth, 0, chartWidth, drawingHeight);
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
}

} // namespace

ChartObjects::ChartObjects(QTextDocument &document, std::vector<Picture> pictures) : pictures(std::move(pictures))
{
    document.documentLayout()->registerHandler(chartObjectType, this);
    struct Placeholder {
        int position;
        int index;
    };
    std::vector<Placeholder> placeholders;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QString name = format.isImageFormat() ? format.toImageFormat().name() : QString();
            bool isNumber = false;
            const int index = name.startsWith("chart:") ? name.mid(6).toInt(&isNumber) : -1;
            if (isNumber && index >= 0 && index < static_cast<int>(this->pictures.size()))
                placeholders.push_back({it.fragment().position(), index});
        }
    // From the end, so that no replacement moves a position still to come.
    for (auto it = placeholders.rbegin(); it != placeholders.rend(); ++it) {
        QTextCursor cursor(&document);
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat object;
        object.setObjectType(chartObjectType);
        object.setProperty(pictureIndex, it->index);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
    }
}

QSizeF ChartObjects::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const Picture &picture = pictures.at(static_cast<std::size_t>(format.intProperty(pictureIndex)));
    return {static_cast<double>(pageWidth), pageWidth * drawingHeight / drawingWidth(picture)};
}

void ChartObjects::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const Picture &picture = pictures.at(static_cast<std::size_t>(format.intProperty(pictureIndex)));
    painter->save();
    painter->setClipRect(rect);
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / drawingWidth(picture), rect.height() / drawingHeight);
    draw(*painter, picture);
    painter->restore();
}

} // namespace report
