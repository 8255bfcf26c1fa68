// Draws a graph of the model (plots, axes, legend) into any painter: the
// window's graph control, a picture, or a page of a printed report.
#pragma once

#include <QPainter>
#include <QRectF>

#include "platform/ui/model.h"

namespace ui::qt {

// Text sizes follow the painter's font.
void paintGraph(QPainter &painter, const QRectF &area, const Graph &graph);

} // namespace ui::qt
