// Termination signals in a process of their own (the request lasts for the
// rest of the process): no later signal ends the process, and work that must
// finish tells at once how much of it is left.
#include "platform/core/clock.h"
#include "platform/core/termination.h"
#include "platform/ui/model.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using namespace ui;

TEST(Signals, AreCountedAndNoneEndsTheProcessWhileWorkThatMustFinishTellsWhatIsLeft)
{
    Model::instance().clear();
    const int panel = NewPanel(0, "MP", "main", 0, 0, 200, 400);
    const int status = NewCtrl(panel, CTRL_STRING, "MSG", "", 170, 4, 22, 380);
    DisplayPanel(panel);
    SetStatusLine(panel, status);
    ScriptedOperator op("", "test script");
    setFrontend(&op);
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    tv::watchTerminationSignals();

    testing::internal::CaptureStderr();
    {
        BusyScope busy("запись во флэш", BusyEnd::Always, "прерывание испортит калибровку");
        ProgressScope progress(panel, "Запись коэффициентов во флэш", "слов", 984);
        Delay(1.0);
        raise(SIGINT);
        raise(SIGINT); // the default disposition would end the process here
        progress.set(200);
        Delay(0.012);
        EXPECT_TRUE(StopRequested());
        std::string line;
        GetCtrlVal(panel, status, &line);
        EXPECT_EQ(line,
                  "Запись коэффициентов во флэш завершается: осталось 784 слов, ≈ 3,9 с; "
                  "прерывание испортит калибровку");
        raise(SIGTERM);
        Delay(0.012);
    }
    const std::string told = testing::internal::GetCapturedStderr();
    // Once for the two signals at one step, once more for the third.
    const std::string once = "Запись коэффициентов во флэш завершается: осталось 784 слов, ≈ 3,9 с; "
                             "прерывание испортит калибровку\n";
    EXPECT_EQ(told, once + once);
    EXPECT_EQ(tv::terminationSignal(), SIGINT);
    EXPECT_EQ(tv::terminationSignalCount(), 3);
    EXPECT_EQ(WaitForEvent(-1.0), 0) << "the program is ending";
    setFrontend(nullptr);
    Model::instance().clear();
}

} // namespace
