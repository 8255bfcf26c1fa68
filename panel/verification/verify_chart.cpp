// The chart of the current verification series in its own window, redrawn
// with every result while it is open, so it grows as an automatic run goes.
#include "panel/resources/p_tarvo.h"
#include "panel/results/chart_graph.h"
#include "panel/shell_state/shell_state.h"
#include "panel/verification/verification.h"
#include "platform/ui/ui.h"

namespace {

void draw(const results::Series &series)
{
    if (hGP <= 0)
        return;
    const results::Chart chart = results::chartOf(series);
    ui::DeleteGraphPlot(hGP, GP_GRAPH, -1);
    ui::SetAxisNames(hGP, GP_GRAPH, chart.xName, chart.yName);
    ui::SetCtrlAttribute(hGP, GP_GRAPH, ui::ATTR_LABEL_TEXT, chart.title);
    for (const ui::GraphPlot &plot : results::graphOf(chart).plots) {
        const int handle = ui::PlotXY(hGP, GP_GRAPH, plot.x.data(), plot.y.data(), static_cast<int>(plot.x.size()),
                                      plot.color, plot.style, plot.name, plot.emphasised);
        if (handle > 0 && !plot.errorBars.empty())
            ui::SetPlotErrorBars(hGP, GP_GRAPH, handle, plot.errorBars.data(), static_cast<int>(plot.errorBars.size()));
    }
}

bool chartShown()
{
    int visible = 0;
    return hGP > 0 && ui::GetPanelAttribute(hGP, ui::ATTR_VISIBLE, &visible) >= 0 && visible;
}

// A drawing costs as much as the series is long; a closed chart is drawn
// once, when it is opened, or a long run would pay for every row over again.
class ChartFollower final : public results::JournalListener {
public:
    void seriesBegan(const results::Job &, const results::Series &series) override { follow(series); }
    void rowAdded(const results::Job &, const results::Series &series, const results::Row &) override
    {
        follow(series);
    }
    // The series changed is always the journal's last.
    void catchUp()
    {
        const std::vector<results::Series> &series = results::journal().job().series;
        if (due_ && !series.empty())
            draw(series.back());
        due_ = false;
    }

private:
    void follow(const results::Series &series)
    {
        due_ = !chartShown();
        if (!due_)
            draw(series);
    }

    bool due_ = false;
};

ChartFollower follower;

} // namespace

void followResultsInChart() { results::journal().addListener(&follower); }

int showChart(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT) {
        follower.catchUp();
        ui::DisplayPanel(hGP);
    }
    return 0;
}

int closeChart(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::HidePanel(hGP);
    return 0;
}
