// Requests the operator makes from the menus while a selection dialog waits
// for a choice: each caller keeps its own answer, and an exit waits for the
// selection to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "panel/gauge/gauge.h"
#include "panel/shell/shell.h"
#include "panel/si/si.h"
#include "tests/shell/program_run.h"

namespace {

using shelltest::countOf;
using shelltest::prepareBench;
using shelltest::runProgram;

const char kOpening[] = "notice: \"\\nПодождите,\\n\\nидет открытие инструмента ";
const char kInitFailed[] = "Ошибка инициализации";

TEST(NestedSelection, AMultimeterRequestDuringTheStartUpDialogLeavesItToTheModule)
{
    prepareBench("");
    // The default bench has one module and three mezzanine multimeters: the
    // dialog still lists the module after the request.
    const auto run = runProgram(R"(
expect-rows SI LIST 1
menu MNU_SELECT_HP1412
expect-rows SI LIST 1
press SI OK
expect MP LED on
)");
    ASSERT_NE(run.stopped.find("ended"), std::string::npos) << run.stopped << run.transcript;
    EXPECT_EQ(countOf(run.transcript, kOpening), 1) << run.transcript;
    EXPECT_EQ(countOf(run.transcript, std::string(kOpening) + "ТАРВО"), 1) << run.transcript;
    EXPECT_EQ(countOf(run.transcript, kInitFailed), 0) << run.transcript;
    EXPECT_EQ(countOf(run.transcript, "Мультиметр не найден"), 0) << run.transcript;
    ASSERT_NE(tarvo, nullptr);
    EXPECT_EQ(tarvo->Model, TARVODRV_MODEL_CODE);
    EXPECT_NE(vi, 0u);
    // The script stopped while the program waited: no shut-down closed anything.
    EXPECT_EQ(hasMultimeter(), 0);
}

TEST(NestedSelection, ASourceRequestDuringTheStartUpDialogOpensTheModuleOnce)
{
    prepareBench("");
    const auto run = runProgram(R"(
menu MNU_SELECT_TARVO
expect-rows SI LIST 1
press SI OK
expect MP LED on
menu MNU_EXIT
answer yes
)");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(countOf(run.transcript, kOpening), 1) << run.transcript;
    EXPECT_EQ(countOf(run.transcript, kInitFailed), 0) << run.transcript;
}

TEST(NestedSelection, ASourceRequestDuringAMultimeterDialogLeavesItToTheMultimeter)
{
    prepareBench("");
    const auto run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
expect-rows SI LIST 3
menu MNU_SELECT_TARVO
expect-rows SI LIST 3
press SI OK
expect MP LED on
)");
    ASSERT_NE(run.stopped.find("ended"), std::string::npos) << run.stopped << run.transcript;
    EXPECT_EQ(countOf(run.transcript, std::string(kOpening) + "ТАРВО"), 1) << run.transcript;
    EXPECT_EQ(countOf(run.transcript, std::string(kOpening) + "МЦMM"), 1) << run.transcript;
    EXPECT_EQ(countOf(run.transcript, kOpening), 2) << run.transcript;
    ASSERT_NE(dmm, nullptr);
    EXPECT_EQ(dmm->Model, MVOLTRIX_MODEL_CODE);
    EXPECT_NE(viM_DMM1, 0u);
    // The module's session is still the one opened at the start, on its record.
    ASSERT_NE(vi, 0u);
    const auto module = std::find_if(std::begin(Instruments), std::end(Instruments),
                                     [](const InstrRecord &r) { return r.Model == TARVODRV_MODEL_CODE; });
    ASSERT_NE(module, std::end(Instruments));
    EXPECT_EQ(module->Session, vi);
}

struct ExitCase {
    const char *name;
    const char *script;
};

void PrintTo(const ExitCase &c, std::ostream *out) { *out << c.name; }

class ExitDuringStartUp : public ::testing::TestWithParam<ExitCase> {};

// The script has no line after the exit's answer: the program must end there.
TEST_P(ExitDuringStartUp, IsHonouredOnceTheDialogCloses)
{
    prepareBench("");
    const auto run = runProgram(GetParam().script);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(run.returned, 0);
    EXPECT_TRUE(run.scriptFinished) << run.transcript;
    EXPECT_FALSE(SelectionOpen());
    EXPECT_EQ(pendingExitQuestion, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shell, ExitDuringStartUp,
                         ::testing::Values(
                             // Nothing is open after a cancel: no question, as in demonstration mode.
                             ExitCase{"ButtonThenCancel", R"(
press MP EXIT
press SI CANCEL
expect-popup "Инструмент не найден\nПанель запускается в демонстрационном режиме"
)"},
                             // With the module open, the question of the menu item that was used.
                             ExitCase{"MenuThenChoice", R"(
menu MNU_EXIT
press SI OK
expect-popup "Завершить работу с ТАРВО ?" yes
)"},
                             ExitCase{"ButtonThenChoiceThenDeclinedThenExit", R"(
press MP EXIT
press SI OK
expect-popup "Завершить работу с ТАРВО?" no
expect MP LED on
menu MNU_EXIT
answer yes
)"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
