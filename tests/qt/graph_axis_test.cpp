// The axes of a graph: ticks counted over the span, so that values a few
// units in the last place apart (which once stalled the tick loop for good)
// or all equal still give a sensible axis, and painting such a graph ends.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/ui/qt/graph_painter.h"

namespace {

using ui::qt::Axis;
using ui::qt::axisOf;

Axis axisOver(const std::vector<double> &values, int wanted = 8) { return axisOf({&values}, wanted); }

void expectSensible(const Axis &axis, const std::vector<double> &values)
{
    EXPECT_LT(axis.low, axis.high);
    EXPECT_GE(axis.ticks.size(), 2u);
    EXPECT_LE(axis.ticks.size(), 20u);
    for (double v : values)
        if (std::isfinite(v)) {
            EXPECT_LE(axis.low, v);
            EXPECT_GE(axis.high, v);
        }
    for (std::size_t i = 1; i < axis.ticks.size(); ++i)
        EXPECT_NEAR(axis.ticks[i] - axis.ticks[i - 1], axis.step, axis.step * 1e-6);
}

TEST(GraphAxis, ValuesAFewUnitsInTheLastPlaceApartOrEqualGiveTheAxisOfOneValue)
{
    const double nextTo03 = std::nextafter(std::nextafter(0.3, 1.0), 1.0);
    const std::vector<std::vector<double>> cases = {
        {0.3, 0.30000000000000004},
        {0.3, nextTo03},
        {0.3, 0.3},
        {1e6, std::nextafter(1e6, 2e6)},
        {0.0, 0.0},
        {-2.99, -2.99},
        {5e-320},
        {},
    };
    for (const std::vector<double> &values : cases) {
        const Axis axis = axisOver(values);
        expectSensible(axis, values);
    }
    const Axis equal = axisOver({0.3, 0.3});
    const Axis apart = axisOver({0.3, 0.30000000000000004});
    EXPECT_EQ(apart.step, equal.step);
    EXPECT_DOUBLE_EQ(equal.step, 0.005);
}

TEST(GraphAxis, OrdinaryAndUnusableValues)
{
    const Axis points = axisOver({10.0, 7.0, 3.0, 2.99, 0.1, 0.01, -10.0, -7.0, -3.0, -2.99, -0.1, -0.01});
    EXPECT_DOUBLE_EQ(points.step, 5.0);
    EXPECT_EQ(points.ticks, (std::vector<double>{-10.0, -5.0, 0.0, 5.0, 10.0}));

    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> unusable = {std::nan(""), inf, -inf, 1.0};
    expectSensible(axisOver(unusable), unusable);
    // A span wider than doubles hold draws no ticks rather than nonsense.
    EXPECT_TRUE(axisOver({-1e308, 1e308}).ticks.empty());
}

TEST(GraphAxis, PaintingAGraphOfNearlyEqualValuesEnds)
{
    ui::Graph graph;
    ui::GraphPlot plot;
    plot.x = {0.3, 0.30000000000000004, 0.3};
    plot.y = {1e-300, 1e-300, 2e-300};
    plot.name = "канал 1";
    graph.plots.push_back(plot);
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    ui::qt::paintGraph(painter, QRectF(0, 0, 400, 300), graph);
    SUCCEED();
}

// An empty graph says there is nothing yet in the middle of its plot area;
// a graph with points does not.
TEST(GraphAxis, AnEmptyGraphSaysItHasNoResults)
{
    const auto wordPixels = [](const ui::Graph &graph) {
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        ui::qt::paintGraph(painter, QRectF(0, 0, 600, 400), graph);
        painter.end();
        int count = 0;
        for (int y = 150; y < 250; ++y)
            for (int x = 150; x < 450; ++x)
                count += image.pixelColor(x, y) == QColor(0x60, 0x60, 0x60);
        return count;
    };
    ui::Graph empty;
    EXPECT_GT(wordPixels(empty), 20);
    ui::Graph shown;
    ui::GraphPlot plot;
    plot.x = {1.0, 2.0};
    plot.y = {0.001, -0.001};
    plot.color = 0x0000FF;
    shown.plots.push_back(plot);
    EXPECT_EQ(wordPixels(shown), 0);
}

} // namespace
