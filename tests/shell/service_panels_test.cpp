// Self-test, versions, reset and the interrupt panel, with and without a module.
#include <gtest/gtest.h>

#include <string>

#include "panel/resources/p_tarvo.h"
#include "panel/shell/shell.h"
#include "platform/ui/ui.h"
#include "tests/shell/program_run.h"

namespace {

using shelltest::countOf;
using shelltest::prepareBench;
using shelltest::runProgram;

std::string text(int panel, int control)
{
    std::string value;
    ui::GetCtrlVal(panel, control, &value);
    return value;
}

bool visible(int panel)
{
    int shown = 0;
    ui::GetPanelAttribute(panel, ui::ATTR_VISIBLE, &shown);
    return shown != 0;
}

TEST(ServicePanels, WithTheModule)
{
    prepareBench("");
    // The second self-test is started without closing the panel left by the first, so a single
    // CLOSE has to hide it.
    const auto run = runProgram(R"(
press SI OK
press MP ABOUT
expect ABOUT SOFT_VERSION "1.6.0"
press ABOUT COMMANDBUTTON
press MP SELFTEST
expect SELFTEST RESULT 0
press MP SELFTEST
press SELFTEST CLOSE
press MP RESET
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_NE(text(hABOUT, ABOUT_DRVR_VERSION), "");
    EXPECT_FALSE(visible(hABOUT));
    EXPECT_FALSE(visible(hSELFTEST));
    EXPECT_NE(text(hSELFTEST, SELFTEST_MSG), "Идёт самоконтроль. Ждите...");
    // Starts at 1, so the check below passes only if the query really delivers 0.
    int dimmed = 1;
    ui::GetCtrlAttribute(hSELFTEST, SELFTEST_CLOSE, ui::ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);
    EXPECT_GE(shellState.status, 0);
    // No failure; what stays is the note of session open on a fresh module.
    EXPECT_EQ(text(hMP, MP_MSG),
              "Флэш-ППЗУ модуля не записано: модуль не калиброван, действуют коэффициенты по умолчанию.");
}

TEST(ServicePanels, InDemonstrationMode)
{
    prepareBench("none");
    // What the driver says to the null session, as the status line must show it.
    ViChar driverRevision[TARVODRV_TEXT_LEN] = {}, moduleRevision[TARVODRV_TEXT_LEN] = {};
    ViChar refusal[TARVODRV_TEXT_LEN] = {};
    // The expected text comes from the driver itself: a query on the null session gives a status,
    // which is turned into text and spliced into the script, so no wording is fixed here.
    tarvodrv_error_message(VI_NULL, tarvodrv_revision_query(VI_NULL, driverRevision, moduleRevision), refusal);
    // An empty text would make the second MSG check in the script the same as the first and prove
    // nothing.
    ASSERT_NE(std::string(refusal), "");
    // RESET alone leaves the status line empty; after ABOUT the same press must leave the refusal
    // there.
    const auto run = runProgram(std::string(R"(
answer ok
press MP RESET
expect MP MSG ""
press MP ABOUT
press MP RESET
expect MP MSG ")") + refusal + R"("
press MP SELFTEST
expect SELFTEST RESULT 0
expect SELFTEST MSG ""
press SELFTEST CLOSE
press MP EXIT
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_FALSE(visible(hABOUT));
    EXPECT_FALSE(visible(hSELFTEST));
    EXPECT_LT(shellState.status, 0);
    // The buffer is filled anew from the status left at the end of the run, so status and status
    // line are checked as a pair.
    tarvodrv_error_message(VI_NULL, shellState.status, refusal);
    EXPECT_EQ(text(hMP, MP_MSG), refusal);
}

TEST(ServicePanels, InterruptPanelCloses)
{
    prepareBench("none");
    const auto run = runProgram(R"(
answer ok
press MP EXIT
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    ui::DisplayPanel(hER);
    // Called directly, since the script has ended; the commit must hide this panel and leave the
    // main one up.
    CloseInterruptCallback(hER, ER_EXIT, ui::EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(visible(hER));
    EXPECT_TRUE(visible(hMP));
    // Other events leave it alone.
    ui::DisplayPanel(hER);
    CloseInterruptCallback(hER, ER_EXIT, ui::EVENT_GOT_FOCUS, nullptr, 0, 0);
    EXPECT_TRUE(visible(hER));
}

} // namespace
