// The chart of the current verification series in its own window, redrawn
// with every result, so it grows as an automatic run goes.
#include "panel/p_tarvo/shell.h"
#include "panel/p_tarvo/verification.h"
#include "panel/resources/p_tarvo.h"
#include "panel/results/chart.h"
#include "platform/ui/ui.h"

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind; the return after it covers a value outside the enumeration.
ui::PlotStyle styleOf(results::Curve::Kind kind)
{
    switch (kind) {
    case results::Curve::Kind::Channel: return ui::PLOT_LINE_AND_DOTS;
    case results::Curve::Kind::Limit: return ui::PLOT_DASHED_LINE;
    case results::Curve::Kind::OutOfTolerance: return ui::PLOT_CROSSES;
    }
    return ui::PLOT_LINE_AND_DOTS;
}

void draw(const results::Series &series)
{
    // No chart panel is loaded, so there is nothing to draw on.
    if (hGP <= 0)
        return;
    const results::Chart chart = results::chartOf(series);
    // The old curves go first, because each call plots the whole series again, not just the new
    // row.
    ui::DeleteGraphPlot(hGP, GP_GRAPH, -1);
    ui::SetAxisNames(hGP, GP_GRAPH, chart.xName, chart.yName);
    ui::SetCtrlAttribute(hGP, GP_GRAPH, ui::ATTR_LABEL_TEXT, chart.title);
    for (const results::Curve &curve : chart.curves)
        ui::PlotXY(hGP, GP_GRAPH, curve.x.data(), curve.y.data(), static_cast<int>(curve.x.size()),
                   curve.color, styleOf(curve.kind), curve.name, curve.emphasised);
}

class ChartFollower final : public results::JournalListener {
public:
    void seriesBegan(const results::Job &, const results::Series &series) override { draw(series); }
    void rowAdded(const results::Job &, const results::Series &series, const results::Row &) override
    {
        draw(series);
    }
};

// The journal is given this object's address, so it has static storage and does not end with the
// function that registers it.
ChartFollower follower;

} // namespace

void followResultsInChart()
{
    results::journal().addListener(&follower);
}

int showChart(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::DisplayPanel(hGP);
    return 0;
}

int closeChart(int, int, int event, void *, int, int)
{
    // The panel is only hidden: hGP stays valid, later results are still drawn on it, and
    // showChart brings it back up to date.
    if (event == ui::EVENT_COMMIT)
        ui::HidePanel(hGP);
    return 0;
}
