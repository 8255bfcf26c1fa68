// The session with the source module across re-opens, and what a change of
// tab sheet does.
#include <gtest/gtest.h>

#include <string>

#include "panel/feed/feed.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell/item_identity.h"
#include "panel/shell/shell.h"
#include "panel/si/si.h"
#include "panel/verification/verification.h"
#include "platform/core/clock.h"
#include "platform/ui/model.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "tests/shell/program_run.h"

namespace {

using shelltest::countOf;
using shelltest::prepareBench;
using shelltest::runProgram;

const char kInitFailed[] = "message pop-up \"Панель внешней калибровки ТАРВО\": \"          Ошибка инициализации.\\n"
                           "Устройство занято либо не сконфигурировано\\n          Менеджером Ресурсов.\"";

// Another program holds the second module locked, as a busy device would be.
struct BusyResource {
    explicit BusyResource(const char *name)
    {
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        EXPECT_EQ(viOpen(rm, name, VI_NO_LOCK, 0, &session), VI_SUCCESS);
        EXPECT_EQ(viLock(session, VI_EXCLUSIVE_LOCK, 0, VI_NULL, VI_NULL), VI_SUCCESS);
    }
    ~BusyResource()
    {
        viUnlock(session);
        viClose(session);
        viClose(rm);
    }
    ViSession rm = 0;
    ViSession session = 0;
};

TEST(Session, FailedReopenClosesTheOldSessionAndLeavesDemonstrationMode)
{
    prepareBench(shelltest::testBench("two-sources.yaml"));
    BusyResource busy("VXI0::16::INSTR");
    const auto run = runProgram(R"(
expect-rows SI LIST 2
pick SI LIST 0
expect MP LED on
expect MP S 2
menu MNU_SELECT_TARVO
pick SI LIST 1
expect-popup "          Ошибка инициализации.\nУстройство занято либо не сконфигурировано\n          Менеджером Ресурсов."
expect MP LED off
press MP EXIT
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(run.returned, 0);
    EXPECT_EQ(countOf(run.transcript, kInitFailed), 1) << run.transcript;
    // The failure is reported once, by its own message; the start-up one is not repeated.
    EXPECT_EQ(countOf(run.transcript, "демонстрационном"), 0);
    EXPECT_EQ(shellState.vi, 0u);
    EXPECT_EQ(Calc, nullptr);
    // No record keeps a session that was closed.
    for (const InstrRecord &r : Instruments)
        EXPECT_EQ(r.Session, 0u) << r.Address;
    // The exit asked nothing: demonstration mode.
    EXPECT_EQ(countOf(run.transcript, "confirmation"), 0);
}

TEST(Session, CancelledReselectionKeepsTheOpenSession)
{
    prepareBench("");
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_TARVO
press SI CANCEL
expect MP LED on
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(countOf(run.transcript, "notice:"), 1);
    EXPECT_EQ(countOf(run.transcript, "confirmation"), 1);
}

// Where the operator can be asked (the window), the module's serial is asked
// as it opens, taken while the opening is under way, and proposed again at
// the next opening at that address.
TEST(Session, TheSerialIsAskedAtTheOpeningAndProposedAgain)
{
    prepareBench("");
    askForSerial(true);
    const auto run = runProgram(R"(
press SI OK
expect ITEM SERIAL ""
set ITEM SERIAL "  TV-2026-0117 "
press ITEM OK
menu MNU_SELECT_TARVO
press SI OK
expect ITEM SERIAL "TV-2026-0117"
press ITEM OK
menu MNU_EXIT
answer yes
)");
    askForSerial(false);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(feed::openedModule().serial, "TV-2026-0117");
    EXPECT_EQ(feed::openedModule().name(), "TV-2026-0117");
}

TEST(Session, AdcRangeIsOfferedOnceOverTwoOpens)
{
    prepareBench("");
    const auto run = runProgram(R"(
press SI OK
expect-rows CP DIAP 4
menu MNU_SELECT_TARVO
press SI OK
expect MP LED on
expect-rows CP DIAP 4
set CP DIAP "АЦП"
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    int items = 0;
    ui::GetNumListItems(hCP, CP_DIAP, &items);
    ASSERT_EQ(items, 4);
    std::string label;
    int value = -1;
    ui::GetLabelFromIndex(hCP, CP_DIAP, 3, &label);
    ui::GetValueFromIndex(hCP, CP_DIAP, 3, &value);
    EXPECT_EQ(label, "АЦП");
    EXPECT_EQ(value, 3);
    EXPECT_EQ(countOf(run.transcript, "notice:"), 2);
}

TEST(Session, LedIsYellowWhenAMultimeterIsOpenToo)
{
    prepareBench("");
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
menu MNU_SELECT_TARVO
press SI OK
expect MP LED on
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    int colour = 0;
    ui::GetCtrlAttribute(hMP, MP_LED, ui::ATTR_ON_COLOR, &colour);
    EXPECT_EQ(colour, 0xFFFF00);
}

TEST(TabChange, ProtocolOpensOnTheFirstVisitOfVerificationOnly)
{
    prepareBench("");
    const auto run = runProgram(R"(
press SI OK
tab MP PP
tab MP CP
set CP CHAN 5
tab MP PP
set PP CHAN 3
tab MP CP
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    const std::string protocol = shelltest::readCp1251File(shelltest::workDir() + "/tarvo.log");
    EXPECT_EQ(countOf(protocol, "Протокол проверки погрешности модуля ТАРВО"), 1) << protocol;
    // Back on the calibration sheet: nothing is on, and its channel is armed.
    EXPECT_EQ(chanOn, 0);
    EXPECT_EQ(chanPending, 5);
    // Every switch succeeded on the module, so the status line is clear.
    std::string statusLine = "?";
    ui::GetCtrlVal(hMP, MP_MSG, &statusLine);
    EXPECT_EQ(statusLine, "");
}

// Notes the channel on and the module's outputs when the script has ended
// and the program waits for more, before the shut-down switches them off.
class LookingAtTheEnd : public ui::ScriptedOperator {
public:
    using ScriptedOperator::ScriptedOperator;
    bool waitForInput(double timeoutSeconds) override
    {
        if (finished() && !ui::Model::instance().hasPendingInput() && outputs.empty()) {
            channelOn = chanOn;
            outputs = testsupport::outputsOf("tarvo-vxi0-8.eeprom");
        }
        return ScriptedOperator::waitForInput(timeoutSeconds);
    }
    int channelOn = -1;
    std::string outputs;
};

TEST(TabChange, EnteringVerificationSwitchesItsChannelOn)
{
    prepareBench("");
    LookingAtTheEnd op(R"(
press SI OK
tab MP PP
)",
                       "test script");
    tv::VirtualClock clock;
    tv::ScopedClock scoped(clock);
    const auto run = testsupport::runScriptedOperator(op);
    ASSERT_NE(run.stopped.find("ended"), std::string::npos) << run.stopped;
    EXPECT_EQ(op.channelOn, 1);
    EXPECT_EQ(op.outputs, "on: 1");
    EXPECT_EQ(testsupport::outputsOf("tarvo-vxi0-8.eeprom"), "on: none") << "the stopped script's shut-down";
}

TEST(TabChange, DemonstrationModeReportsTheDriversRefusal)
{
    prepareBench("none");
    const auto run = runProgram(R"(
answer ok
tab MP PP
tab MP CP
press MP EXIT
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    ViChar refusal[TARVODRV_TEXT_LEN] = {};
    tarvodrv_error_message(VI_NULL, tarvodrv_switch(VI_NULL, 0, 0), refusal);
    ASSERT_NE(std::string(refusal), "");
    std::string statusLine;
    ui::GetCtrlVal(hMP, MP_MSG, &statusLine);
    EXPECT_EQ(statusLine, refusal);
    EXPECT_EQ(chanOn, 0);
    EXPECT_EQ(chanPending, 1);
}

} // namespace
