// Graphs: their plots, error bars and axis names.
#include "platform/ui/ui_internal.h"

#include "platform/core/number_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

using namespace detail;

// Adds, changes and removes the plots of a graph control and sets its axis names. Each call hands
// its work to onControl as a lambda, with aGraph as the check on the control's kind. PlotXY
// returns a handle, and that handle, not a position in the plot list, is what SetPlotErrorBars and
// DeleteGraphPlot search for. Calls that alter the graph end in changed.
int PlotXY(int panel, int control, const double *x, const double *y, int count, int color, PlotStyle style,
           const std::string &name, bool emphasised)
{
    return onControl("PlotXY", panel, control, aGraph, [&](Panel *p, Control *c) {
        // Null arrays are accepted when count is 0: that makes a plot without points, which still
        // gets a handle.
        if (count < 0 || (count > 0 && (!x || !y)))
            return setError(UIE_OUT_OF_RANGE, "PlotXY: " + detail::name(p, c) + ": no points given");
        GraphPlot plot;
        // The counter only moves forward, so deleting a plot does not free its handle for a later
        // one.
        plot.handle = c->graph.nextHandle++;
        // The points are copied, so the caller may reuse or free its arrays after the call.
        plot.x.assign(x, x + count);
        plot.y.assign(y, y + count);
        plot.color = color;
        plot.style = style;
        plot.name = name;
        plot.emphasised = emphasised;
        c->graph.plots.push_back(std::move(plot));
        changed(p, c, Change::Value);
        // Read from the stored plot, since the local one has been moved from.
        return c->graph.plots.back().handle;
    });
}

int SetPlotErrorBars(int panel, int control, int plot, const double *halfWidths, int count)
{
    return onControl("SetPlotErrorBars", panel, control, aGraph, [&](Panel *p, Control *c) {
        auto &plots = c->graph.plots;
        auto it = std::find_if(plots.begin(), plots.end(), [&](const GraphPlot &g) { return g.handle == plot; });
        if (it == plots.end())
            return setError(UIE_OUT_OF_RANGE,
                            "SetPlotErrorBars: " + detail::name(p, c) + " has no plot " + std::to_string(plot));
        // There must be one half-width for each point, so a plot of 5 points takes exactly 5. A
        // count of 0 is the exception: it removes the bars and needs no array.
        if (count != 0 && (!halfWidths || count != static_cast<int>(it->y.size())))
            return setError(UIE_OUT_OF_RANGE,
                            "SetPlotErrorBars: " + detail::name(p, c) + ": plot " + std::to_string(plot) + " has " +
                                std::to_string(it->y.size()) + " points, not " + std::to_string(count));
        // A bar is a length: negative or endless ones are a caller's fault, not a picture.
        for (int i = 0; i < count; ++i)
            if (halfWidths[i] < 0.0 || std::isinf(halfWidths[i]))
                return setError(UIE_OUT_OF_RANGE,
                                "SetPlotErrorBars: " + detail::name(p, c) + ": half-width " +
                                    tv::generalText(halfWidths[i]) + " at point " + std::to_string(i + 1));
        // Reached only after all half-widths have been checked, so a refused call keeps the
        // previous bars whole.
        it->errorBars.assign(halfWidths, halfWidths + count);
        changed(p, c, Change::Value);
        return 0;
    });
}

int DeleteGraphPlot(int panel, int control, int plot)
{
    return onControl("DeleteGraphPlot", panel, control, aGraph, [&](Panel *p, Control *c) {
        auto &plots = c->graph.plots;
        // The value -1 stands for all plots and succeeds even on an empty graph. The handle
        // counter is not reset, so old handles stay unused.
        if (plot == -1) {
            plots.clear();
        } else {
            auto it = std::find_if(plots.begin(), plots.end(), [&](const GraphPlot &g) { return g.handle == plot; });
            if (it == plots.end())
                return setError(UIE_OUT_OF_RANGE,
                                "DeleteGraphPlot: " + detail::name(p, c) + " has no plot " + std::to_string(plot));
            // Later plots move up one place in the list, but their handles stay valid because
            // lookups compare handles.
            plots.erase(it);
        }
        changed(p, c, Change::Value);
        return 0;
    });
}

int SetAxisNames(int panel, int control, const std::string &x, const std::string &y)
{
    return onControl("SetAxisNames", panel, control, aGraph, [&](Panel *p, Control *c) {
        c->graph.xName = x;
        c->graph.yName = y;
        changed(p, c, Change::Value);
        return 0;
    });
}

int GetNumGraphPlots(int panel, int control, int *count)
{
    return onControl("GetNumGraphPlots", panel, control, aGraph, [&](Panel *, Control *c) {
        *count = static_cast<int>(c->graph.plots.size());
        return 0;
    });
}

} // namespace ui
