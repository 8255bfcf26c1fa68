// "Инструмент → История модуля": the jobs of a module (or of all) from the
// results database, and the drift of one channel from job to job.
#include "panel/history/history_window.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "panel/feed/feed.h"
#include "panel/history/drift.h"
#include "panel/history/history_read.h"
#include "panel/resources/p_tarvo.h"
#include "panel/results/chart_graph.h"
#include "panel/shell_state/shell_state.h"
#include "panel/si/si.h"
#include "platform/ui/ui.h"

namespace {

using history::JobEntry;
using results::Quantity;

// Item 0 of the module ring; the modules follow from 1.
constexpr char allModules[] = "все модули";

// The window's own program-wide state: a new run starts from a fresh one.
struct HistoryWindowState {
    // 0 means not loaded; showHistory loads the panel when it finds that.
    int panel = 0;
    std::vector<std::string> modules; // the ring's entries after "все модули"
    // Not empty means the last read failed; noteText and fillSteps go by it.
    std::string unavailable;          // why the database could not be read, if it could not
    std::vector<JobEntry> jobs;
    // Both quantities are kept, so that switching between them needs no new read.
    std::vector<history::DriftStep> voltage, current;
};
// The callbacks share this one instance: readDatabase fills it, and the fill functions and
// drawChart only put it on the panel, except that fillModules may add a name.
HistoryWindowState state;

// The module of the session open now; empty in demonstration mode.
std::string openModule()
{
    // Unless both are set the name is empty, and the window then opens on all modules.
    if (!shellState.vi || !tarvo)
        return {};
    return feed::openedModule().name();
}

std::string chosenModule()
{
    int index = 0;
    // Ring index 0 is all modules, so index 3 is modules[2]. A failed call or an index outside the
    // list gives the empty name, which also means all modules.
    if (ui::GetCtrlIndex(state.panel, HIST_MODULE, &index) < 0 || index <= 0 ||
        index > static_cast<int>(state.modules.size()))
        return {};
    return state.modules[static_cast<std::size_t>(index - 1)];
}

Quantity chosenQuantity()
{
    // Starts at 0, so voltage is the choice unless the control gives 1.
    int value = 0;
    ui::GetCtrlVal(state.panel, HIST_QUANTITY, &value);
    return value == 1 ? Quantity::Current : Quantity::Voltage;
}

const std::vector<history::DriftStep> &stepsOf(Quantity quantity)
{
    return quantity == Quantity::Voltage ? state.voltage : state.current;
}

std::string verdictText(const std::string &stored)
{
    // An empty verdict means no series was chosen for this state, which differs from a series that
    // ran without results. The comparisons need the full stored name, not the one shortVerdict
    // cuts.
    if (stored.empty())
        return "—";
    if (stored == results::seriesVerdictName(results::SeriesVerdict::Pass))
        return "норма";
    if (stored == results::seriesVerdictName(results::SeriesVerdict::Fail))
        return "не норма";
    if (stored == results::seriesVerdictName(results::SeriesVerdict::Incomplete))
        return "не завершена";
    return "нет результатов";
}

// Everything of the chosen module read at once from the database the jobs
// are stored in: a connection of its own,
// given back before the window waits for the operator.
void readDatabase(const std::string &module)
{
    // Emptied before the read, so that after a failure the panel does not show the previous
    // module's jobs beside the reason.
    state.unavailable.clear();
    state.jobs.clear();
    state.voltage.clear();
    state.current.clear();
    state.modules.clear();
    try {
        // Owned inside the try block, so the connection is released when the block is left, by an
        // exception too.
        const std::unique_ptr<db::Connection> connection = feed::openDatabaseToRead();
        // Read first: if a later read throws, the ring can still offer the modules.
        state.modules = history::modulesIn(*connection);
        state.jobs = history::jobsOf(*connection, module);
        // With an empty module driftOf returns no steps, so the view of all modules has a job list
        // but no drift.
        state.voltage = history::driftOf(*connection, module, Quantity::Voltage);
        state.current = history::driftOf(*connection, module, Quantity::Current);
    } catch (const db::Error &e) {
        state.unavailable = e.what();
    }
}

// Rebuilds the ring and selects module in it. It must run after readDatabase, which replaces the
// list; inserting at lower_bound keeps the name order modulesIn gave.
void fillModules(const std::string &module)
{
    // The module open now is offered even before it has a job stored.
    if (!module.empty() && std::find(state.modules.begin(), state.modules.end(), module) == state.modules.end())
        state.modules.insert(std::lower_bound(state.modules.begin(), state.modules.end(), module), module);
    ui::ClearListCtrl(state.panel, HIST_MODULE);
    ui::InsertListItem(state.panel, HIST_MODULE, -1, allModules, 0);
    // Stays 0, all modules, when module is empty: modulesIn leaves out empty names, so no item
    // matches.
    int chosen = 0;
    for (std::size_t i = 0; i < state.modules.size(); ++i) {
        // The item's value equals its place in the ring, i + 1, because all modules holds 0.
        ui::InsertListItem(state.panel, HIST_MODULE, -1, state.modules[i], static_cast<int>(i + 1));
        if (state.modules[i] == module)
            chosen = static_cast<int>(i + 1);
    }
    ui::SetCtrlIndex(state.panel, HIST_MODULE, chosen);
}

void fillJobs()
{
    int rows = 0;
    ui::GetNumTableRows(state.panel, HIST_JOBS, &rows);
    // The rows of the previous choice go first, even when the new list is empty; otherwise they
    // would stay under the new module's name.
    if (rows > 0)
        ui::DeleteTableRows(state.panel, HIST_JOBS, 1, rows);
    if (state.jobs.empty())
        return;
    ui::InsertTableRows(state.panel, HIST_JOBS, -1, static_cast<int>(state.jobs.size()));
    int row = 0;
    for (const JobEntry &job : state.jobs) {
        ++row;
        // The order of the cells is the order of the table's columns in the panel, so the two must
        // be changed together.
        const std::string cells[] = {history::shortDate(job.startedOn),
                                     job.bench,
                                     job.operatorName,
                                     job.reportNumber,
                                     job.module,
                                     job.calibrated ? "да" : "нет",
                                     verdictText(job.voltage.asFound),
                                     verdictText(job.voltage.asLeft),
                                     verdictText(job.current.asFound),
                                     verdictText(job.current.asLeft)};
        // Table cells count from 1. Both counters are raised before use, and the point takes the
        // column first, then the row.
        int column = 0;
        for (const std::string &text : cells)
            ui::SetTableCellVal(state.panel, HIST_JOBS, ui::MakePoint(++column, row), text);
    }
}

std::string noteText(const std::string &module)
{
    // Comes first: after a failed read the job list is empty, and a count of 0 would look like a
    // module without jobs.
    if (!state.unavailable.empty())
        return "База результатов недоступна: " + state.unavailable;
    const std::string count = "работ в базе результатов: " + std::to_string(state.jobs.size());
    if (module.empty())
        return "Все модули, " + count + ". Дрейф — для одного модуля: выберите его.";
    return "Модуль " + module + ", " + count + ".";
}

void fillSteps(const std::string &module)
{
    std::vector<std::string> lines;
    const std::vector<history::DriftStep> &steps = stepsOf(chosenQuantity());
    for (const history::DriftStep &step : steps) {
        std::string line = history::stepName(step) + ": ";
        // A step that could not be worked out keeps its line and gives the reason in place of the
        // number of points.
        if (step.noStep == history::NoStep::None)
            line += "точек " + std::to_string(step.points.size());
        else
            line += "дрейф не определён: " + history::noStepText(step.noStep);
        lines.push_back(line);
    }
    // Said only for a chosen module in a database that was read. In the other cases the lack of
    // steps has another cause, which noteText gives.
    if (!module.empty() && state.unavailable.empty() && steps.empty())
        lines.push_back("Шагов нет: величина поверялась или калибровалась меньше чем в двух работах.");
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : "\n") + line;
    ui::ResetTextBox(state.panel, HIST_STEPS, text);
}

void drawChart()
{
    const Quantity quantity = chosenQuantity();
    // Channel 1 is drawn if the control gives nothing.
    unsigned channel = 1;
    ui::GetCtrlVal(state.panel, HIST_CHANNEL, &channel);
    // Built from the steps already in state, so a change of channel or quantity does not touch the
    // database.
    const results::Chart chart = history::driftChart(stepsOf(quantity), quantity, static_cast<int>(channel));
    // The old plots are removed before the new ones are added, or the curves of the previous
    // channel would remain on the graph.
    ui::DeleteGraphPlot(state.panel, HIST_GRAPH, -1);
    ui::SetAxisNames(state.panel, HIST_GRAPH, chart.xName, chart.yName);
    ui::SetCtrlAttribute(state.panel, HIST_GRAPH, ui::ATTR_LABEL_TEXT, chart.title);
    for (const ui::GraphPlot &plot : results::graphOf(chart).plots)
        ui::PlotXY(state.panel, HIST_GRAPH, plot.x.data(), plot.y.data(), static_cast<int>(plot.x.size()), plot.color,
                   plot.style, plot.name, plot.emphasised);
}

void show(const std::string &module)
{
    // Must come first, as everything below draws from the state it fills. An empty module shows
    // all modules.
    readDatabase(module);
    fillModules(module);
    ui::SetCtrlVal(state.panel, HIST_NOTE, noteText(module));
    fillJobs();
    fillSteps(module);
    drawChart();
}

void showHistory(int, int, void *, int)
{
    if (state.panel <= 0) {
        state.panel = ui::LoadPanel(0, uirPath(), HIST);
        if (state.panel < 0) {
            // A failed load leaves a negative handle. Back at 0, the next call of the menu tries
            // again.
            state.panel = 0;
            ui::MessagePopup("История модуля", "Панель истории не загружена: " + ui::lastErrorText());
            return;
        }
    }
    // Filled before it is displayed. Each opening reads the database anew and returns to the
    // module open now, whatever was chosen last time.
    show(openModule());
    ui::DisplayPanel(state.panel);
}

int historyModule(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        show(chosenModule());
    return 0;
}

int historyView(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT) {
        // Serves both the quantity and the channel. The steps depend on the quantity only, the
        // chart on both; the module is needed just for the remark that there are no steps.
        fillSteps(chosenModule());
        drawChart();
    }
    return 0;
}

int closeHistory(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::HidePanel(state.panel);
    return 0;
}

} // namespace

void registerHistoryCallbacks()
{
    // The names must match those the menu and the panel refer to. Quantity and channel share one
    // handler.
    ui::registerMenuCallback("showHistory", showHistory);
    ui::registerCallback("historyModule", historyModule);
    ui::registerCallback("historyQuantity", historyView);
    ui::registerCallback("historyChannel", historyView);
    ui::registerCallback("closeHistory", closeHistory);
}

void resetHistoryWindow()
{
    // Discarded before the state is replaced, because the handle would be lost with it.
    if (state.panel > 0)
        ui::DiscardPanel(state.panel);
    state = HistoryWindowState{};
}
