#include "tests/gauge/program_run.h"

#include <utility>

#include "panel/gauge/gauge.h"
#include "platform/core/clock.h"
#include "platform/ui/model.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

namespace gaugetest {

namespace {

class DialogLog : public ui::ModelObserver {
public:
    explicit DialogLog(std::vector<DialogShown> &log) : log_(log) { ui::Model::instance().addObserver(this); }
    ~DialogLog() override { ui::Model::instance().removeObserver(this); }

    void panelShown(int panel) override
    {
        const ui::Panel *p = ui::Model::instance().panel(panel);
        if (!p || p->constant != "SI")
            return;
        DialogShown shown;
        ui::GetPanelAttribute(panel, ui::ATTR_TITLE, &shown.title);
        shown.hp1412 = viHP1412;
        shown.hp3458 = viHP3458;
        shown.voltra = viDMM;
        shown.voltrix = viDMM1;
        shown.mvoltrix = viM_DMM1;
        shown.carrier = viNM;
        log_.push_back(shown);
    }

private:
    std::vector<DialogShown> &log_;
};

// A program run starts with nothing bound, so a stand-in goes in only once it runs.
class OperatorWithStartHook : public ui::ScriptedOperator {
public:
    OperatorWithStartHook(const std::string &script, std::function<void()> hook, std::function<void()> atEnd)
        : ScriptedOperator(script, "gauge script"), hook_(std::move(hook)), atEnd_(std::move(atEnd))
    {
    }
    bool waitForInput(double timeoutSeconds) override
    {
        if (hook_)
            std::exchange(hook_, nullptr)();
        if (atEnd_ && finished() && !ui::Model::instance().hasPendingInput())
            std::exchange(atEnd_, nullptr)();
        return ScriptedOperator::waitForInput(timeoutSeconds);
    }

private:
    std::function<void()> hook_;
    std::function<void()> atEnd_;
};

} // namespace

std::vector<std::string> RunResult::titles() const
{
    std::vector<std::string> found;
    for (const DialogShown &d : dialogs)
        found.push_back(d.title);
    return found;
}

void prepareBench(const std::string &bench)
{
    testsupport::enterFreshFolder("tarvo-gauge");
    if (bench == "none" || bench.find('/') != std::string::npos)
        testsupport::useBench(bench);
    else
        testsupport::useBench(std::string(GAUGE_BENCH_DIR) + "/" + bench);
}

RunResult runProgram(const std::string &script, std::function<void()> whenRunning, std::function<void()> atScriptEnd)
{
    RunResult result;
    DialogLog log(result.dialogs);
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    OperatorWithStartHook op(script, std::move(whenRunning), std::move(atScriptEnd));
    static_cast<testsupport::ProgramRun &>(result) = testsupport::runScriptedOperator(op);
    result.waited = clock.totalWaited();
    return result;
}

} // namespace gaugetest
