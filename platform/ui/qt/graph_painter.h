// Draws a graph of the model (plots, axes, legend) into any painter: the
// window's graph control, a picture, or a page of a printed report.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <vector>

#include "platform/ui/model.h"

namespace ui::qt {

// One axis of a graph: the span shown (the values with a little room) and
// its ticks, multiples of step.
struct Axis {
    double low = 0.0, high = 0.0, step = 0.0;
    std::vector<double> ticks;
};
// About `wanted` steps over the finite values given; values all equal, or
// no values at all, still give a span and ticks.
Axis axisOf(const std::vector<const std::vector<double> *> &values, int wanted);

// Where a graph painted into an area with a font puts its values: the
// plot area inside the axes, and the span of each axis.
struct GraphFrame {
    QRectF plotArea;
    Axis xs, ys;
    QPointF at(double x, double y) const;
};
GraphFrame frameOf(const QFont &font, const QRectF &area, const Graph &graph);

// Text sizes follow the painter's font.
void paintGraph(QPainter &painter, const QRectF &area, const Graph &graph);

} // namespace ui::qt
