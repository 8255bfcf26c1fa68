#include "tests/gauge/program_run.h"

#include <cstdlib>
#include <unistd.h>

#include "panel/gauge/gauge.h"
#include "platform/core/clock.h"
#include "platform/ui/model.h"
#include "platform/ui/script.h"

int WinMain(void *instance, void *previousInstance, char *commandLine, int show);
void registerAllCallbacks();

namespace gaugetest {

namespace {

class DialogLog : public ui::ModelObserver {
public:
    explicit DialogLog(std::vector<DialogShown> &log) : log_(log)
    {
        ui::Model::instance().addObserver(this);
    }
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
    char pattern[] = "/tmp/tarvo-gauge-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made || chdir(made) != 0)
        std::abort();
    setenv("TARVO_STATE_DIR", made, 1);
    if (bench == "none" || bench.find('/') != std::string::npos)
        setenv("TARVO_BENCH", bench.c_str(), 1);
    else
        setenv("TARVO_BENCH", (std::string(GAUGE_BENCH_DIR) + "/" + bench).c_str(), 1);
}

RunResult runProgram(const std::string &script)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    RunResult result;
    registerAllCallbacks();
    ui::ScriptedOperator op(script, "gauge script");
    ui::setFrontend(&op);
    {
        DialogLog log(result.dialogs);
        try {
            result.returned = WinMain(nullptr, nullptr, nullptr, 0);
        } catch (const ui::ScriptStopped &e) {
            result.stopped = e.what();
        }
    }
    ui::setFrontend(nullptr);
    result.transcript = op.transcriptText();
    result.scriptFinished = op.finished();
    return result;
}

int countOf(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace gaugetest
