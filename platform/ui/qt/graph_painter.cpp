#include "platform/ui/qt/graph_painter.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/qt/text_format.h"

namespace ui::qt {

namespace {

struct Span {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void take(double v)
    {
        if (!std::isfinite(v))
            return;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return low > high; }
};

// 1, 2 or 5 times a power of ten, giving about `wanted` steps.
double tickStep(double low, double high, int wanted)
{
    const double raw = (high - low) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    return 10.0 * power;
}

QString tickText(double value, double step)
{
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 6);
    if (std::fabs(value) < step * 1e-6)
        value = 0.0;
    return QString::number(value, 'f', decimals);
}

bool named(const GraphPlot &plot) { return !plot.name.empty(); }

// A limit line in even dashes; a channel's dashes long, so the two never
// look alike.
QPen plotPen(const GraphPlot &plot, double width)
{
    QPen pen(rgbColor(plot.color), width);
    if (plot.style == PLOT_DASHED_LINE)
        pen.setStyle(Qt::DashLine);
    else if (plot.style == PLOT_DASHES_AND_DOTS)
        pen.setDashPattern({6.0, 2.5});
    return pen;
}

// Both ends of every error bar of a plot.
std::vector<double> errorBarEnds(const GraphPlot &plot)
{
    std::vector<double> ends;
    for (std::size_t i = 0; i < plot.y.size(); ++i)
        if (plot.hasErrorBar(i))
            ends.insert(ends.end(), {plot.y[i] - plot.errorBars[i], plot.y[i] + plot.errorBars[i]});
    return ends;
}

} // namespace

Axis axisOf(const std::vector<const std::vector<double> *> &values, int wanted)
{
    Span span;
    for (const std::vector<double> *list : values)
        for (double v : *list)
            span.take(v);
    Axis axis;
    if (span.empty()) {
        span.low = -1.0;
        span.high = 1.0;
    }
    // A little room around the data. Values that are one, or that differ in
    // the last digits only, get the width of a single value.
    const double magnitude = std::max(std::fabs(span.low), std::fabs(span.high));
    double width = span.high - span.low;
    if (!(width > magnitude * 1e-9))
        width = std::max(magnitude, 1e-3);
    axis.low = span.low - width * 0.06;
    axis.high = span.high + width * 0.06;
    axis.step = tickStep(axis.low, axis.high, std::max(wanted, 1));
    if (!std::isfinite(axis.low) || !std::isfinite(axis.high) || !std::isfinite(axis.step) || !(axis.step > 0.0))
        return axis;
    // Counted, never accumulated: a step too small to move a value cannot stall it.
    const double first = std::ceil(axis.low / axis.step);
    const double last = std::floor(axis.high / axis.step);
    constexpr double mostTicks = 100;
    if (!(last >= first) || last - first > mostTicks)
        return axis;
    for (int i = 0; i <= static_cast<int>(last - first); ++i)
        axis.ticks.push_back((first + i) * axis.step);
    return axis;
}

GraphFrame frameOf(const QFont &font, const QRectF &area, const Graph &graph)
{
    const QFontMetricsF metrics(font);
    const double line = metrics.height();

    std::vector<const std::vector<double> *> xValues, yValues;
    std::vector<std::vector<double>> barEnds; // the y axis holds whole bars
    for (const GraphPlot &plot : graph.plots) {
        xValues.push_back(&plot.x);
        yValues.push_back(&plot.y);
        if (!plot.errorBars.empty())
            barEnds.push_back(errorBarEnds(plot));
    }
    for (const std::vector<double> &ends : barEnds)
        yValues.push_back(&ends);
    GraphFrame frame;
    frame.xs = axisOf(xValues, 8);
    frame.ys = axisOf(yValues, 6);

    QFont boldFont = font;
    boldFont.setBold(true);
    const QFontMetricsF boldMetrics(boldFont);
    double legendWidth = 0.0;
    for (const GraphPlot &plot : graph.plots)
        if (named(plot))
            legendWidth =
                std::max(legendWidth, (plot.emphasised ? boldMetrics : metrics).horizontalAdvance(fromUtf8(plot.name)));
    if (legendWidth > 0.0)
        legendWidth += line * 2.6;

    double yLabelWidth = 0.0;
    for (double y : frame.ys.ticks)
        yLabelWidth = std::max(yLabelWidth, metrics.horizontalAdvance(tickText(y, frame.ys.step)));
    frame.plotArea = QRectF(area.left() + yLabelWidth + line * 1.8, area.top() + line * 0.6,
                            area.width() - yLabelWidth - line * 2.4 - legendWidth, area.height() - line * 3.2);
    return frame;
}

QPointF GraphFrame::at(double x, double y) const
{
    return {plotArea.left() + (x - xs.low) / (xs.high - xs.low) * plotArea.width(),
            plotArea.bottom() - (y - ys.low) / (ys.high - ys.low) * plotArea.height()};
}

void paintGraph(QPainter &painter, const QRectF &area, const Graph &graph)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, Qt::white);
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();
    const GraphFrame frame = frameOf(painter.font(), area, graph);
    const Axis &xs = frame.xs;
    const Axis &ys = frame.ys;
    const QRectF &plotArea = frame.plotArea;
    if (plotArea.width() <= 0 || plotArea.height() <= 0) {
        painter.restore();
        return;
    }
    auto toX = [&](double x) { return frame.at(x, 0.0).x(); };
    auto toY = [&](double y) { return frame.at(0.0, y).y(); };

    // Grid, ticks and axis names.
    painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0));
    for (double x : xs.ticks)
        painter.drawLine(QPointF(toX(x), plotArea.top()), QPointF(toX(x), plotArea.bottom()));
    for (double y : ys.ticks)
        painter.drawLine(QPointF(plotArea.left(), toY(y)), QPointF(plotArea.right(), toY(y)));
    painter.setPen(QPen(Qt::black, 0));
    if (ys.low < 0.0 && ys.high > 0.0)
        painter.drawLine(QPointF(plotArea.left(), toY(0.0)), QPointF(plotArea.right(), toY(0.0)));
    painter.drawRect(plotArea);
    for (double x : xs.ticks) {
        const QString text = tickText(x, xs.step);
        const double w = metrics.horizontalAdvance(text);
        painter.drawText(QPointF(toX(x) - w / 2, plotArea.bottom() + line), text);
    }
    for (double y : ys.ticks) {
        const QString text = tickText(y, ys.step);
        const double w = metrics.horizontalAdvance(text);
        painter.drawText(QPointF(plotArea.left() - w - line * 0.3, toY(y) + metrics.ascent() / 2.5), text);
    }
    const QString xName = fromUtf8(graph.xName);
    painter.drawText(
        QPointF(plotArea.center().x() - metrics.horizontalAdvance(xName) / 2, plotArea.bottom() + line * 2.2), xName);
    painter.save();
    painter.translate(area.left() + line * 0.9, plotArea.center().y());
    painter.rotate(-90);
    const QString yName = fromUtf8(graph.yName);
    painter.drawText(QPointF(-metrics.horizontalAdvance(yName) / 2, 0), yName);
    painter.restore();

    // A graph with nothing to show says so, rather than leave bare axes.
    if (std::all_of(graph.plots.begin(), graph.plots.end(), [](const GraphPlot &p) { return p.x.empty(); })) {
        painter.save();
        QFont word = painter.font();
        if (word.pixelSize() > 0)
            word.setPixelSize(word.pixelSize() * 3 / 2);
        else
            word.setPointSizeF(word.pointSizeF() * 1.5);
        painter.setFont(word);
        painter.setPen(QColor(0x60, 0x60, 0x60));
        painter.drawText(plotArea, Qt::AlignCenter, QStringLiteral("нет результатов"));
        painter.restore();
    }

    // Plots, clipped to their area.
    painter.save();
    painter.setClipRect(plotArea.adjusted(-line, -line, line, line));
    for (const GraphPlot &plot : graph.plots) {
        const QColor colour = rgbColor(plot.color);
        const double width = plot.emphasised ? line * 0.2 : line * 0.1;
        const std::size_t n = std::min(plot.x.size(), plot.y.size());
        // Error bars thin and under the line and marks, with short caps.
        if (!plot.errorBars.empty()) {
            painter.setPen(QPen(colour, line * 0.07));
            const double cap = line * 0.25;
            for (std::size_t i = 0; i < n; ++i) {
                if (!plot.hasErrorBar(i))
                    continue;
                const double x = toX(plot.x[i]);
                const double low = toY(plot.y[i] - plot.errorBars[i]);
                const double high = toY(plot.y[i] + plot.errorBars[i]);
                painter.drawLine(QPointF(x, low), QPointF(x, high));
                painter.drawLine(QPointF(x - cap, low), QPointF(x + cap, low));
                painter.drawLine(QPointF(x - cap, high), QPointF(x + cap, high));
            }
        }
        if (plot.style == PLOT_CROSSES) {
            painter.setPen(QPen(colour, line * 0.15));
            const double r = line * 0.4;
            for (std::size_t i = 0; i < n; ++i) {
                const QPointF c(toX(plot.x[i]), toY(plot.y[i]));
                painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
                painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
            }
            continue;
        }
        painter.setPen(plotPen(plot, width));
        QPainterPath path;
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF c(toX(plot.x[i]), toY(plot.y[i]));
            if (i == 0)
                path.moveTo(c);
            else
                path.lineTo(c);
        }
        painter.drawPath(path);
        if (plot.style == PLOT_LINE_AND_DOTS || plot.style == PLOT_DASHES_AND_DOTS) {
            painter.setBrush(colour);
            const double r = plot.emphasised ? line * 0.22 : line * 0.14;
            for (std::size_t i = 0; i < n; ++i)
                painter.drawEllipse(QPointF(toX(plot.x[i]), toY(plot.y[i])), r, r);
            painter.setBrush(Qt::NoBrush);
        }
    }
    painter.restore();

    // Legend: the named plots, emphasised ones in bold.
    double y = plotArea.top() + line * 0.2;
    const double x = plotArea.right() + line * 0.8;
    for (const GraphPlot &plot : graph.plots) {
        if (!named(plot))
            continue;
        painter.setPen(plotPen(plot, plot.emphasised ? line * 0.2 : line * 0.1));
        const double mid = y + line / 2;
        if (plot.style == PLOT_CROSSES) {
            const double r = line * 0.3;
            const QPointF c(x + line * 0.8, mid);
            painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        } else {
            painter.drawLine(QPointF(x, mid), QPointF(x + line * 1.6, mid));
        }
        QFont font = painter.font();
        font.setBold(plot.emphasised);
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + line * 2.0, y + metrics.ascent()), fromUtf8(plot.name));
        painter.restore();
        y += line * 1.1;
    }
    painter.restore();
}

} // namespace ui::qt
