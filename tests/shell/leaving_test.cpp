// Leaving a source session: the outputs go off before any close, a failure
// to switch them off is shown and ends nothing, and a calibration whose flash
// write failed at the exit is left behind only when the operator says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/tarvodrv.h"
#include "panel/shell/shell.h"
#include "platform/core/clock.h"
#include "platform/ui/script.h"
#include "tests/shell/program_run.h"
#include "tests/support/failing_visa.h"

namespace {

using shelltest::countOf;
using shelltest::prepareBench;
using testsupport::outputsOf;

constexpr char kDefaultModule[] = "tarvo-vxi0-8.eeprom";

std::string driverText(ViStatus status)
{
    ViChar text[TARVODRV_TEXT_LEN] = {};
    tarvodrv_error_message(VI_NULL, status, text);
    return text;
}

// Notes what a module had switched on whenever the operator is asked to
// confirm something, and may make the output relays fail once an exit is
// confirmed.
class WatchingOperator : public testsupport::FlashFailingOperator {
public:
    WatchingOperator(const std::string &script, std::string module, int failFlashAt = 0)
        : FlashFailingOperator(script, failFlashAt), module_(std::move(module))
    {
    }
    int confirmPopup(const std::string &title, const std::string &message) override
    {
        outputsAtQuestions.push_back(outputsOf(module_));
        const int answer = FlashFailingOperator::confirmPopup(title, message);
        if (answer && failSwitchingOnExit && message.starts_with("Завершить работу"))
            testsupport::failOutputSwitching();
        return answer;
    }

    std::vector<std::string> outputsAtQuestions;
    bool failSwitchingOnExit = false;

private:
    std::string module_;
};

class Leaving : public ::testing::Test {
protected:
    void SetUp() override { testsupport::installFailingVisa(); }
    void TearDown() override { testsupport::removeFailingVisa(); }

    static testsupport::ProgramRun run(WatchingOperator &op)
    {
        tv::VirtualClock clock;
        tv::ScopedClock scoped(clock);
        return testsupport::runScriptedOperator(op);
    }
};

TEST_F(Leaving, TheExitSwitchesOffAChannelLeftOn)
{
    prepareBench("");
    WatchingOperator op(R"(
press SI OK
tab MP PP
set PP U_Z 10
menu MNU_EXIT
answer yes
)",
                        kDefaultModule);
    const auto result = run(op);
    ASSERT_EQ(result.stopped, "") << result.transcript;
    EXPECT_EQ(result.returned, 0);
    EXPECT_EQ(op.outputsAtQuestions, std::vector<std::string>{"on: 1"});
    EXPECT_EQ(outputsOf(kDefaultModule), "on: none");
}

TEST_F(Leaving, ChoosingAnotherModuleSwitchesOffTheFirst)
{
    prepareBench(shelltest::testBench("two-sources.yaml"));
    WatchingOperator op(R"(
pick SI LIST 0
tab MP PP
menu MNU_SELECT_TARVO
pick SI LIST 1
expect MP S 3
menu MNU_EXIT
answer yes
)",
                        "tarvo-8.eeprom");
    const auto result = run(op);
    ASSERT_EQ(result.stopped, "") << result.transcript;
    // Off before the exit was even asked for.
    EXPECT_EQ(op.outputsAtQuestions, std::vector<std::string>{"on: none"});
    EXPECT_EQ(outputsOf("tarvo-8.eeprom"), "on: none");
    EXPECT_EQ(countOf(result.transcript, "не отключены"), 0) << result.transcript;
}

TEST_F(Leaving, AFailureToSwitchOffIsShownAndTheProgramStillEnds)
{
    prepareBench("");
    WatchingOperator op(R"(
press SI OK
tab MP PP
menu MNU_EXIT
answer yes
answer ok
)",
                        kDefaultModule);
    op.failSwitchingOnExit = true;
    const auto result = run(op);
    ASSERT_EQ(result.stopped, "") << result.transcript;
    EXPECT_EQ(result.returned, 0);
    EXPECT_TRUE(result.scriptFinished);
    const std::string shown = "message pop-up \"Панель внешней калибровки ТАРВО\": \"Выходы ТАРВО не отключены:\\n" +
        driverText(VI_ERROR_IO) + "\"";
    EXPECT_EQ(countOf(result.transcript, shown), 1) << result.transcript;
    // The program says what it could not do; the bench shows it was so.
    EXPECT_EQ(outputsOf(kDefaultModule), "on: 1");
    EXPECT_EQ(shellState.vi, 0u);
}

struct FailedWriteCase {
    const char *name;
    const char *answer;     // to "leave without storing?"
    const char *afterwards; // the rest of the script
};

void PrintTo(const FailedWriteCase &c, std::ostream *out) { *out << c.name; }

class FailedFlashWriteAtExit : public Leaving, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedFlashWriteAtExit, AsksWhetherToLeaveWithoutStoring)
{
    const FailedWriteCase &c = GetParam();
    prepareBench("");
    const std::string question = "Коэффициенты не записаны во флэш-ППЗУ:\\n" + driverText(VI_ERROR_IO) +
        "\\nЗавершить работу без сохранения коэффициентов?";
    WatchingOperator op(std::string(R"(
press SI OK
press CP DEFAULT_CF
menu MNU_EXIT
answer yes
expect-popup "Записать данные в флэш-ППЗУ?" yes
expect-popup ")") + question +
                            "\" " + c.answer + "\n" + c.afterwards,
                        kDefaultModule, 1);
    const auto result = run(op);
    ASSERT_EQ(result.stopped, "") << result.transcript;
    EXPECT_EQ(result.returned, 0);
    EXPECT_TRUE(result.scriptFinished);
    // Nothing was stored, so the mark stays however the program ended.
    EXPECT_EQ(unsavedFlag, 1);
}

INSTANTIATE_TEST_SUITE_P(Shell, FailedFlashWriteAtExit,
                         ::testing::Values(FailedWriteCase{"LeaveAnyway", "yes", ""},
                                           // The program stays, shows the driver's text, and offers the write
                                           // again at the next exit; declining that one leaves as usual.
                                           FailedWriteCase{"Stay", "no", R"(
expect MP LED on
menu MNU_EXIT
answer yes
expect-popup "Записать данные в флэш-ППЗУ?" no
)"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
