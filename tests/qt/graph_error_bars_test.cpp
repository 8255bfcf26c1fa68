// Error bars on a graph: a thin vertical bar in the plot's colour from
// y - e to y + e with short caps at both ends, where a point has one; none
// where its half-width is 0 or NaN; and the y axis takes in whole bars.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

#include "platform/ui/qt/graph_painter.h"

namespace {

constexpr int kWidth = 600, kHeight = 400;
constexpr int kBlue = 0x0000FF;

ui::Graph graphWith(std::vector<double> bars)
{
    ui::Graph graph;
    ui::GraphPlot plot;
    plot.x = {1.0, 2.0, 3.0};
    plot.y = {0.0, 0.5, -0.5};
    plot.color = kBlue;
    plot.errorBars = std::move(bars);
    graph.plots.push_back(plot);
    return graph;
}

QFont font()
{
    QFont f("DejaVu Sans");
    f.setPixelSize(14);
    return f;
}

QImage painted(const ui::Graph &graph)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font());
    ui::qt::paintGraph(painter, QRectF(0, 0, kWidth, kHeight), graph);
    return image;
}

ui::qt::GraphFrame frame(const ui::Graph &graph)
{
    return ui::qt::frameOf(font(), QRectF(0, 0, kWidth, kHeight), graph);
}

// Blue stands out of the white, the grey grid and the black axes. A thin
// line drawn smoothly between pixel rows may colour the row either side.
bool blueAt(const QImage &image, QPointF at)
{
    const int x = static_cast<int>(std::floor(at.x()));
    const int y = static_cast<int>(std::floor(at.y()));
    for (int row = y - 1; row <= y + 1; ++row) {
        const QColor c = image.pixelColor(x, row);
        if (c.blue() - c.red() > 60 && c.blue() - c.green() > 60)
            return true;
    }
    return false;
}

TEST(GraphErrorBars, ABarWithCapsIsPaintedAtAPointThatHasOne)
{
    const ui::Graph graph = graphWith({0.3, std::nan(""), 0.0});
    const QImage image = painted(graph);
    const ui::qt::GraphFrame f = frame(graph);
    const QPointF top = f.at(1.0, 0.3), bottom = f.at(1.0, -0.3);
    ASSERT_GT(bottom.y() - top.y(), 60.0) << "the bar is long enough to look at";
    for (const QPointF &end : {top, bottom}) {
        EXPECT_TRUE(blueAt(image, end)) << end.x() << "," << end.y();
        // Caps reach a few pixels either side; nothing goes on beyond the end.
        EXPECT_TRUE(blueAt(image, end + QPointF(2.5, 0)));
        EXPECT_TRUE(blueAt(image, end - QPointF(2.5, 0)));
    }
    EXPECT_FALSE(blueAt(image, top - QPointF(0, 5)));
    EXPECT_FALSE(blueAt(image, bottom + QPointF(0, 5)));
    EXPECT_TRUE(blueAt(image, f.at(1.0, 0.15)));
    EXPECT_TRUE(blueAt(image, f.at(1.0, -0.15)));
}

// Points whose half-width is NaN or 0 paint exactly as with no bars: the
// picture differs from one without bars only in the one bar's column.
TEST(GraphErrorBars, NoBarWhereTheHalfWidthIsZeroOrNaN)
{
    const ui::Graph withBar = graphWith({0.3, std::nan(""), 0.0});
    const QImage bar = painted(withBar);
    const QImage none = painted(graphWith({}));
    const double column = frame(withBar).at(1.0, 0.0).x();
    int differing = 0, elsewhere = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (bar.pixel(x, y) != none.pixel(x, y)) {
                ++differing;
                elsewhere += std::fabs(x - column) > 8.0;
            }
    EXPECT_GT(differing, 60);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(painted(graphWith({0.0, 0.0, 0.0})), none);
}

TEST(GraphErrorBars, TheAxisHoldsWholeBars)
{
    const ui::Graph graph = graphWith({2.0, 0.0, 0.0});
    const ui::qt::GraphFrame f = frame(graph);
    EXPECT_LT(f.ys.low, -2.0);
    EXPECT_GT(f.ys.high, 2.0);
    const QImage image = painted(graph);
    EXPECT_TRUE(blueAt(image, f.at(1.0, 2.0)));
    EXPECT_TRUE(blueAt(image, f.at(1.0, -2.0)));
}

} // namespace
