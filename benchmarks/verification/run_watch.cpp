/*
 * Turns the caption changes of one panel button into a pair of callbacks around an automatic run,
 * and provides a scripted run with a folder to work in. One static observer holds both callbacks:
 * watchRuns fills it and registers it with the model, stopWatching takes it out again.
 * enterFreshFolder moves the whole process into a new directory, so relative paths opened later
 * resolve there.
 */
#include "benchmarks/verification/run_watch.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "panel/lab/report_number.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell/shell.h"
#include "platform/ui/model.h"
#include "platform/ui/script.h"
#include "platform/visa/visa_choice.h"

namespace verifybench {

namespace {

// Keeps the current phase in running_, so each edge is reported once even if the attributes change
// again under the same caption.
class SetButtonWatch final : public ui::ModelObserver {
public:
    std::function<void()> started, ended;
    void controlChanged(int panel, int control, ui::Change what) override
    {
        if (panel != hPP || control != PP_SET || what != ui::Change::Attributes)
            return;
        const ui::Control *button = ui::Model::instance().control(panel, control);
        if (!button)
            return;
        if (!running_ && button->label == "Остановить") {
            running_ = true;
            started();
        } else if (running_ && button->label == "Старт") {
            running_ = false;
            ended();
        }
    }

private:
    bool running_ = false;
};

SetButtonWatch watch;

} // namespace

void watchRuns(std::function<void()> started, std::function<void()> ended)
{
    watch.started = std::move(started);
    watch.ended = std::move(ended);
    ui::Model::instance().addObserver(&watch);
}

void stopWatching() { ui::Model::instance().removeObserver(&watch); }

const char *const passingVoltageRun = R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
answer-all "Не норма" yes
check PP auto_p on
press PP SET
answer yes
expect-popup "Поверка напряжения завершена,\nнеисправностей не обнаружено."
expect-rows PP TABLE_U 192
menu MNU_EXIT
answer yes
)";

void enterFreshFolder(const char *benchFile)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tarvo-verify-bench-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made || chdir(made) != 0)
        std::abort();
    tv::visa::useSimulatedBench(benchFile, made);
    // The results database and the report counter stay there too.
    lab::overrideStateFolder(made);
}

std::string runProgramOnce()
{
    ui::ScriptedOperator op(passingVoltageRun, "benchmark script");
    ui::setFrontend(&op);
    std::string stopped;
    try {
        WinMain(nullptr, nullptr, nullptr, 0);
    } catch (const ui::ScriptStopped &stop) {
        stopped = stop.what();
    }
    // Detached before op goes out of scope, also after a script stop, so the model is not left
    // with a dead front end.
    ui::setFrontend(nullptr);
    return stopped;
}

} // namespace verifybench
