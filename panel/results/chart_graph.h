// A chart as the UI run-time's graph: what the window's graph control shows
// and what the report paints. The one place a chart meets a UI type.
#pragma once

#include "panel/results/chart.h"
#include "platform/ui/model.h"

namespace results {

inline ui::PlotStyle plotStyleOf(const Curve &curve)
{
    switch (curve.kind) {
    case Curve::Kind::Channel: return curve.dashed ? ui::PLOT_DASHES_AND_DOTS : ui::PLOT_LINE_AND_DOTS;
    case Curve::Kind::Limit: return ui::PLOT_DASHED_LINE;
    case Curve::Kind::OutOfTolerance: return ui::PLOT_CROSSES;
    }
    return ui::PLOT_LINE_AND_DOTS;
}

inline ui::Graph graphOf(const Chart &chart)
{
    ui::Graph graph;
    graph.xName = chart.xName;
    graph.yName = chart.yName;
    for (const Curve &curve : chart.curves) {
        ui::GraphPlot plot;
        plot.x = curve.x;
        plot.y = curve.y;
        plot.color = curve.color;
        plot.style = plotStyleOf(curve);
        plot.name = curve.name;
        plot.emphasised = curve.emphasised;
        plot.errorBars = curve.expanded;
        graph.plots.push_back(std::move(plot));
    }
    return graph;
}

} // namespace results
