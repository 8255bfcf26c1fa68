// One operation at a time in the real program: during an automatic
// verification nothing else reaches the program and nothing of the run
// changes; an exit stops the run first and asks afterwards; the automatic
// calibration's stop button ends it within one measurement and leaves the
// calibration record as it was before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "panel/results/journal.h"
#include "panel/shell/shell.h"
#include "panel/resources/p_tarvo.h"
#include "platform/core/clock.h"
#include "platform/ui/model.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "tests/shell/program_run.h"

namespace {

using shelltest::countOf;
using shelltest::prepareBench;
using testsupport::outputsOf;

ui::Model &model() { return ui::Model::instance(); }

int menuItem(const char *constant)
{
    int bar = 0;
    return model().findMenuItem(constant, &bar);
}

int menuBar()
{
    int bar = 0;
    model().findMenuItem("MNU_EXIT", &bar);
    return bar;
}

// The channel points and codes of the record, which no verification changes.
std::vector<char> recordPoints()
{
    if (!Calc)
        return {};
    const char *from = reinterpret_cast<const char *>(&Calc->point);
    const char *to = reinterpret_cast<const char *>(&Calc->code) + sizeof Calc->code;
    return {from, to};
}

// The operator of a script who, at the program's first event pass once the
// protocol shows `at`, also tries each of the attempts on the model, as
// clicks in the window would, and notes what became of them.
class Interloper : public ui::ScriptedOperator {
public:
    struct Attempt {
        std::string name;
        std::function<int()> act;
    };
    Interloper(const std::string &script, std::string at, std::vector<Attempt> attempts)
        : ScriptedOperator(script, "test script"), at_(std::move(at)), attempts_(std::move(attempts))
    {
    }
    // What the program holds when it next waits for the operator.
    bool waitForInput(double timeoutSeconds) override
    {
        if (tried_ && !noted_) {
            noted_ = true;
            moduleAfter = tarvo;
            sessionAfter = shellState.vi;
            recordAfter = recordPoints();
        }
        return ScriptedOperator::waitForInput(timeoutSeconds);
    }
    void pumpInput() override
    {
        if (!tried_ && transcriptText().find(at_) != std::string::npos) {
            tried_ = true;
            for (const Attempt &a : attempts_) {
                const int rc = a.act();
                outcomes.push_back(a.name + ": " + (rc < 0 ? ui::lastErrorText() : std::string("taken")));
            }
        }
        ScriptedOperator::pumpInput();
    }
    std::vector<std::string> outcomes;
    InstrRecord *moduleAfter = nullptr;
    ViSession sessionAfter = 0;
    std::vector<char> recordAfter;

private:
    std::string at_;
    std::vector<Attempt> attempts_;
    bool tried_ = false;
    bool noted_ = false;
};

testsupport::ProgramRun run(ui::ScriptedOperator &op)
{
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    return testsupport::runScriptedOperator(op);
}

const char kVerificationStart[] = R"(
answer-all "Не норма" yes
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
check PP auto_p on
press PP SET
answer yes
)";

TEST(OneOperation, EveryOtherControlIsRefusedDuringAnAutomaticVerificationAndTheRunGoesOnUnchanged)
{
    prepareBench(shelltest::testBench("quick-meter.yaml"));
    InstrRecord *module = nullptr;
    ViSession session = 0;
    std::vector<char> record;
    const auto press = [](int *panel, int control) {
        return [panel, control] { return model().operatorPress(*panel, control); };
    };
    const auto setValue = [](int *panel, int control, double value) {
        return [panel, control, value] { return model().operatorSetValue(*panel, control, value); };
    };
    const auto menu = [](const char *constant) {
        return [constant] { return model().operatorChooseMenu(menuBar(), menuItem(constant)); };
    };
    std::vector<Interloper::Attempt> attempts = {
        {"the Калибровка sheet", [] { return model().operatorChooseTab(hMP, hTab, 0); }},
        {"Выбор ТАРВО", menu("MNU_SELECT_TARVO")},
        {"Выбор мультиметра", menu("MNU_SELECT_HP1412")},
        {"Калибровка по мультиметру", menu("MNU_SELECT_AUTOCALIBR")},
        {"Автоповерка off", setValue(&hPP, PP_auto_p, 0)},
        {"channel 5", setValue(&hPP, PP_CHAN, 5)},
        {"Самоконтроль", press(&hMP, MP_SELFTEST)},
        {"Сброс", press(&hMP, MP_RESET)},
        {"О программе", press(&hMP, MP_ABOUT)},
    };
    // Noted when the run has begun, to compare with its end.
    attempts.insert(attempts.begin(), {"(state)", [&] {
                                           module = tarvo;
                                           session = shellState.vi;
                                           record = recordPoints();
                                           return 0;
                                       }});
    Interloper op(std::string(kVerificationStart) + R"(
expect-popup "Поверка напряжения завершена,\nнеисправностей не обнаружено."
expect-rows PP TABLE_U 192
expect PP auto_p on
menu MNU_EXIT
answer yes
)",
                  "protocol: 3         10.0000В", attempts);
    const auto result = run(op);
    ASSERT_EQ(result.stopped, "") << result.transcript;
    ASSERT_EQ(op.outcomes.size(), attempts.size()) << result.transcript;
    for (std::size_t i = 1; i < op.outcomes.size(); ++i) {
        EXPECT_NE(op.outcomes[i].find("is not available while «автоматическая поверка» is under way"),
                  std::string::npos)
            << op.outcomes[i];
    }
    // Each refusal was told in the status line.
    EXPECT_NE(result.transcript.find("status: \"«Калибровка»: недоступно, пока идёт автоматическая поверка.\""),
              std::string::npos)
        << result.transcript;
    EXPECT_NE(result.transcript.find("status: \"«Самоконтроль»: недоступно, пока идёт автоматическая поверка.\""),
              std::string::npos)
        << result.transcript;
    EXPECT_EQ(module, op.moduleAfter);
    EXPECT_EQ(session, op.sessionAfter);
    EXPECT_FALSE(record.empty());
    EXPECT_EQ(record, op.recordAfter);
    EXPECT_EQ(countOf(result.transcript, "Выберите"), 0) << "no selection dialog came up: " << result.transcript;
}

TEST(OneOperation, AnExitDuringAVerificationStopsTheRunFirstAndAsksAfterwards)
{
    prepareBench(shelltest::testBench("quick-meter.yaml"));
    ui::ScriptedOperator op(std::string(kVerificationStart) + R"(
when protocol "3         10.0000В"
menu MNU_EXIT
expect-popup "Завершить работу с ТАРВО ?" yes
)",
                            "test script");
    const auto result = run(op);
    ASSERT_EQ(result.stopped, "") << result.transcript;
    EXPECT_EQ(result.returned, 0);
    const std::size_t stopped = result.transcript.find("серия не завершена");
    const std::size_t asked = result.transcript.find("\"Завершить работу с ТАРВО ?\" -> yes");
    ASSERT_NE(stopped, std::string::npos) << result.transcript;
    ASSERT_NE(asked, std::string::npos) << result.transcript;
    EXPECT_LT(stopped, asked) << "the question came in the middle of the run";
    EXPECT_LT(countOf(result.transcript, "норма"), 8) << "the run went on after the exit: " << result.transcript;
    EXPECT_EQ(outputsOf("tarvo.eeprom"), "on: none");
}

// Presses the calibration's stop button once `at` measurements are done,
// and notes how many were done in the end.
class StoppingCalibration : public ui::ScriptedOperator {
public:
    StoppingCalibration(const std::string &script, int at) : ScriptedOperator(script, "test script"), at_(at)
    {
        model().addObserver(&watch_);
    }
    ~StoppingCalibration() override { model().removeObserver(&watch_); }
    void pumpInput() override
    {
        if (!pressed_ && watch_.done >= at_) {
            pressed_ = true;
            recordBefore = pointsBefore;
            EXPECT_EQ(model().operatorPress(hCP, CP_CALIBR_AUTO), 0) << ui::lastErrorText();
        }
        ScriptedOperator::pumpInput();
    }
    bool waitForInput(double timeoutSeconds) override
    {
        if (!pressed_)
            pointsBefore = recordPoints();
        else if (recordAfter.empty())
            recordAfter = recordPoints();
        return ScriptedOperator::waitForInput(timeoutSeconds);
    }
    int done() const { return watch_.done; }
    std::vector<char> pointsBefore, recordBefore, recordAfter;

private:
    struct ProgressWatch : ui::ModelObserver {
        int done = 0;
        void progressChanged() override
        {
            const ui::Progress &p = model().progress();
            if (p.active() && p.what.find("Калибровка") == 0)
                done = p.done;
        }
    } watch_;
    int at_;
    bool pressed_ = false;
};

TEST(OneOperation, TheCalibrationsStopButtonEndsItWithinOneMeasurementAndKeepsTheRecord)
{
    prepareBench(shelltest::testBench("quick-meter.yaml"));
    StoppingCalibration op(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
check CP C_ALL on
press CP CALIBR_AUTO
expect-popup "Подключите кабель для измерения тока мультиметром" yes
expect-label CP CALIBR_AUTO "Калибровать по мультиметру"
menu MNU_EXIT
answer yes
answer no
)",
                           5);
    const auto result = run(op);
    ASSERT_EQ(result.stopped, "") << result.transcript;
    EXPECT_LE(op.done(), 6) << result.transcript;
    EXPECT_EQ(countOf(result.transcript, "Подключите кабель для измерения напряжения"), 0) << result.transcript;
    EXPECT_NE(result.transcript.find("status: \"Автоматическая калибровка остановлена"), std::string::npos)
        << result.transcript;
    ASSERT_FALSE(op.recordBefore.empty());
    EXPECT_EQ(op.recordBefore, op.recordAfter) << "a stopped calibration stored a point";
    // The job says so too: the points it took are put back, none in effect.
    const auto &points = results::journal().job().calibrations;
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const auto &p) { return p.withdrawn; }));
    EXPECT_TRUE(std::none_of(points.begin(), points.end(), [](const auto &p) { return p.inEffect(); }));
    EXPECT_EQ(outputsOf("tarvo.eeprom"), "on: none");
}

} // namespace
