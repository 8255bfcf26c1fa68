// The operator's hand inside an automatic run: the stop button and the answer
// to the out-of-tolerance question, given while the run goes on, with the
// whole program on the simulated bench.
#include <gtest/gtest.h>

#include <string>

#include "panel/resources/p_tarvo.h"
#include "panel/shell/shell.h"
#include "panel/verification/verification.h"
#include "platform/ui/ui.h"
#include "tests/verification/program_run.h"

using namespace verifytest;

namespace {

// The lines after it wait for the run's end, unless a `when` holds them back.
const std::string startVoltageRun = R"(
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
)";

// Written by the closing step of a completed voltage run, never by a stopped one.
const char *const voltageVerdicts[] = {"Поверка напряжения завершена", "При выполнении поверки по напряжению"};

int voltageRows()
{
    int rows = -1;
    ui::GetNumTableRows(hPP, PP_TABLE_U, &rows);
    return rows;
}

int errorColour(int row)
{
    int colour = 0;
    ui::GetTableCellAttribute(hPP, PP_TABLE_U, ui::MakePoint(4, row), ui::ATTR_TEXT_COLOR, &colour);
    return colour;
}

TEST(MidRun, StopEndsTheRunAfterTheStepInProgress)
{
    prepareBench("ideal-hpe1412.yaml");
    // The first result at 3 V is the 33rd (two points of 16 channels before
    // it); the press goes in at the next channel step.
    RunResult run = runProgram(automaticMode + startVoltageRun + R"(
when protocol "7.0000В"
expect-label PP SET "Остановить"
when protocol "3.0000В"
press PP SET
expect-label PP SET "Старт"
expect-rows PP TABLE_U 33
expect PP CHAN 1
expect PP U_Z 3
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_TRUE(run.scriptFinished);
    EXPECT_EQ(stop_pov, 0);
    const std::string protocol = readProtocol();
    EXPECT_EQ(countOf(protocol, "В норма\r\n"), 33);
    for (const char *verdict : voltageVerdicts)
        EXPECT_EQ(countOf(protocol, verdict), 0) << protocol;
    // The series says where it stopped: the first step it did not carry out.
    EXPECT_EQ(countOf(protocol,
                      "\r\nПоверка напряжения остановлена на канале 2 при заданном 3.0000 В; "
                      "серия не завершена.\r\n"),
              1)
        << protocol;
    EXPECT_EQ(countOf(run.transcript, "message pop-up \"ТАРВО\""), 0) << run.transcript;
}

TEST(MidRun, AStoppedRunLeavesTheButtonReadyForACompleteOne)
{
    prepareBench("ideal-hpe1412.yaml");
    RunResult run = runProgram(automaticMode + startVoltageRun + R"(
when protocol "7.0000В"
press PP SET
expect-rows PP TABLE_U 17
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
expect-popup "Поверка напряжения завершена,\nнеисправностей не обнаружено."
expect-rows PP TABLE_U 209
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(countOf(readProtocol(), " Поверка напряжения завершена, неисправностей не обнаружено.\r\n"), 1);
}

// The uncalibrated module gives out-of-tolerance results from the first point
// on; every question is answered yes until the first result at 7 V, and the
// next question is answered no.
TEST(MidRun, NoToContinueEndsTheRunAfterThatResult)
{
    prepareBench("hpe1412.yaml");
    RunResult run = runProgram(automaticMode + R"(
answer-all "Не норма" yes
)" + startVoltageRun + R"(
when protocol "7.0000В"
answer no
expect-label PP SET "Старт"
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    const int yes = countOf(run.transcript, "Продолжить?\" -> yes");
    EXPECT_GT(yes, 0) << "questions before the first result at 7 V are answered yes";
    EXPECT_EQ(countOf(run.transcript, "Продолжить?\" -> no"), 1) << run.transcript;
    const int rows = voltageRows();
    EXPECT_GT(rows, 16) << "the run went past the first point";
    EXPECT_LT(rows, 192);
    EXPECT_EQ(errorColour(rows), 0xFF0000) << "the last row is the one answered no";
    const std::string protocol = readProtocol();
    EXPECT_EQ(countOf(protocol, "В не норма\r\n"), yes + 1);
    EXPECT_EQ(countOf(protocol, "В норма\r\n") + countOf(protocol, "В не норма\r\n"), rows);
    for (const char *verdict : voltageVerdicts)
        EXPECT_EQ(countOf(protocol, verdict), 0) << protocol;
    EXPECT_EQ(stop_pov, 0);
    EXPECT_EQ(fault_pov, 1) << "kept for the next run's verdict";
}

} // namespace
