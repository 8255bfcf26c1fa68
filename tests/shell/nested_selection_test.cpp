// Requests the operator makes from the menus while a selection dialog waits
// for a choice: a second request is refused, and an exit waits for the
// selection to end.
#include <gtest/gtest.h>

#include <string>

#include "panel/gauge/gauge.h"
#include "panel/shell/shell.h"
#include "panel/si/si.h"
#include "platform/ui/ui.h"
#include "tests/shell/program_run.h"

namespace {

using shelltest::countOf;
using shelltest::prepareBench;
using shelltest::runProgram;

const char kInitFailed[] = "Ошибка инициализации";

struct Request {
    const char *name;
    const char *script;
    const char *refused; // the menu item named in the refusal
};

void PrintTo(const Request &r, std::ostream *out) { *out << r.name; }

class RequestDuringADialog : public ::testing::TestWithParam<Request> {};

// While a dialog waits for a choice, a second request would take it over:
// the run-time refuses it, and the script stops naming the item and what
// is under way.
TEST_P(RequestDuringADialog, IsRefusedAndNoSecondDialogComes)
{
    prepareBench("");
    const auto run = runProgram(GetParam().script);
    EXPECT_NE(run.stopped.find(std::string(GetParam().refused) +
                               " is not available while «выбор инструмента» is "
                               "under way"),
              std::string::npos)
        << run.stopped << run.transcript;
    EXPECT_EQ(countOf(run.transcript, kInitFailed), 0) << run.transcript;
    EXPECT_FALSE(ui::Busy()) << "the dialog's scope went with the stopped run";
}

INSTANTIATE_TEST_SUITE_P(Shell, RequestDuringADialog,
                         ::testing::Values(Request{"MultimeterDuringTheStartUpDialog", R"(
expect-rows SI LIST 1
menu MNU_SELECT_HP1412
)",
                                                   "MNU_SELECT_HP1412 («Выбор мультиметра»)"},
                                           Request{"SourceDuringTheStartUpDialog", R"(
menu MNU_SELECT_TARVO
)",
                                                   "MNU_SELECT_TARVO («Выбор ТАРВО»)"},
                                           Request{"SourceDuringAMultimeterDialog", R"(
press SI OK
menu MNU_SELECT_HP1412
expect-rows SI LIST 3
menu MNU_SELECT_TARVO
)",
                                                   "MNU_SELECT_TARVO («Выбор ТАРВО»)"}),
                         [](const auto &info) { return std::string(info.param.name); });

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
    EXPECT_FALSE(ui::Busy());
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
