// The report's charts as objects of its text document, drawn with the
// painter of whatever prints the document: in a PDF they are vector
// graphics, never images.
#pragma once

#include <QObject>
#include <QTextObjectInterface>

#include <vector>

#include "panel/report/report_html.h"

class QTextDocument;

namespace report {

class ChartObjects final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // Replaces each image "chart:N" of the document by pictures[N].
    ChartObjects(QTextDocument &document, std::vector<Picture> pictures);

    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int positionInDocument,
                    const QTextFormat &format) override;

private:
    std::vector<Picture> pictures;
};

} // namespace report
