#include "benchmarks/verification/run_watch.h"

#include <string>

#include "panel/p_tarvo/shell.h"
#include "panel/resources/p_tarvo.h"
#include "platform/ui/model.h"

namespace verifybench {

namespace {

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

void stopWatching()
{
    ui::Model::instance().removeObserver(&watch);
}

} // namespace verifybench
