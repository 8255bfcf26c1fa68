// The verification sheet in the whole program on the simulated bench, driven
// by a scripted operator.
#include <gtest/gtest.h>

#include <filesystem>

#include "panel/resources/p_tarvo.h"
#include "panel/shell/shell.h"
#include "panel/verification/verification.h"
#include "platform/ui/ui.h"
#include "tests/verification/program_run.h"

using namespace verifytest;

namespace {

int tableRows(int table)
{
    int rows = -1;
    ui::GetNumTableRows(hPP, table, &rows);
    return rows;
}

double cell(int table, int column, int row)
{
    double value = -1e9;
    ui::GetTableCellVal(hPP, table, ui::MakePoint(column, row), &value);
    return value;
}

TEST(ProgramRun, AutomaticVoltageRunFillsTheTablePointByPoint)
{
    prepareBench("ideal-hpe1412.yaml");
    RunResult run = runProgram(automaticMode + R"(
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
expect-popup "Поверка напряжения завершена,\nнеисправностей не обнаружено."
expect-rows PP TABLE_U 192
expect-label PP SET "Старт"
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(run.returned, 0);
    ASSERT_EQ(tableRows(PP_TABLE_U), 192);
    for (int p = 0; p < 12; ++p)
        for (int ch = 1; ch <= 16; ++ch) {
            ASSERT_EQ(cell(PP_TABLE_U, 1, p * 16 + ch), ch);
            ASSERT_EQ(cell(PP_TABLE_U, 2, p * 16 + ch), point_U[p]);
            ASSERT_NEAR(cell(PP_TABLE_U, 3, p * 16 + ch), point_U[p], 0.002);
        }
    int firstShown = 0;
    ui::GetCtrlAttribute(hPP, PP_TABLE_U, ui::ATTR_FIRST_VISIBLE_ROW, &firstShown);
    EXPECT_GT(firstShown, 180) << "the newest rows are in view";
    EXPECT_LE(firstShown, 192);
    std::string protocol = readProtocol();
    EXPECT_EQ(countOf(protocol, " норма\r\n"), 192);
    EXPECT_EQ(countOf(protocol, "канал          Uз            Uх           A(U)x\r\n"), 1);
    EXPECT_NE(protocol.find("\r\n Поверка напряжения завершена, неисправностей не обнаружено.\r\n"), std::string::npos);
}

TEST(ProgramRun, AutomaticCurrentRunReadsMilliamperes)
{
    prepareBench("ideal-hpe1412.yaml");
    RunResult run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
check PP MODE off
set PP R 47
check PP auto_p on
press PP SET
expect-popup "Подключите кабель для измерения тока" yes
expect-popup "Поверка тока завершена,\nнеисправностей не обнаружено."
expect PP R 1000
expect-rows PP TABLE_I 128
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    for (int p = 0; p < 8; ++p)
        for (int ch = 1; ch <= 16; ++ch)
            ASSERT_NEAR(cell(PP_TABLE_I, 3, p * 16 + ch), point_I[p], 0.02);
    std::string protocol = readProtocol();
    EXPECT_EQ(countOf(protocol, "мА норма\r\n"), 128);
    EXPECT_EQ(countOf(protocol, "канал         Iз            Iх            A(I)x\r\n"), 1);
}

TEST(ProgramRun, NoToContinueEndsTheRunAtTheFirstFault)
{
    prepareBench("hpe1412.yaml");
    RunResult run = runProgram(automaticMode + R"(
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
expect-popup "Полученное значение не соответствует норме.\nПродолжить?" no
expect-label PP SET "Старт"
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    int rows = tableRows(PP_TABLE_U);
    ASSERT_GE(rows, 1);
    EXPECT_LT(rows, 192);
    int colour = 0;
    ui::GetTableCellAttribute(hPP, PP_TABLE_U, ui::MakePoint(4, rows), ui::ATTR_TEXT_COLOR, &colour);
    EXPECT_EQ(colour, 0xFF0000);
    std::string protocol = readProtocol();
    EXPECT_EQ(countOf(protocol, "не норма"), 1);
    EXPECT_EQ(countOf(protocol, "Поверка напряжения завершена"), 0) << "no verdict of a completed series";
    EXPECT_EQ(countOf(protocol, "несоответствия"), 0) << "no verdict of a completed series";
    EXPECT_EQ(countOf(protocol,
                      "\r\nПоверка напряжения остановлена на канале " + std::to_string(rows % 16 + 1) +
                          " при заданном 10.0000 В; серия не завершена.\r\n"),
              1)
        << protocol;
    EXPECT_EQ(fault_pov, 1);
}

// The uncalibrated module is far enough off that on the 0.1 V range some
// readings overload the meter: those steps are rows that say so.
TEST(ProgramRun, FaultsAndMissedReadingsOnAnUncalibratedModule)
{
    prepareBench("hpe1412.yaml");
    RunResult run = runProgram(automaticMode + R"(
answer-all "Не норма" yes
answer-all "Нет отсчёта" yes
answer-all "ТАРВО" ok
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_NE(run.transcript.find("\"ТАРВО\": \"При выполнении поверки по напряжению\\nбыли "
                                  "обнаружены несоответствия норме.\" -> ok"),
              std::string::npos)
        << run.transcript;
    EXPECT_EQ(tableRows(PP_TABLE_U), 192);
    std::string protocol = readProtocol();
    int missed = countOf(protocol, "В   нет отсчёта (");
    EXPECT_GT(missed, 0);
    EXPECT_EQ(countOf(protocol, ") не поверено\r\n"), missed);
    EXPECT_EQ(countOf(run.transcript, "\"Нет отсчёта\": \"Мультиметр не дал отсчёта.\\nПродолжить?\" -> yes"), missed);
    EXPECT_EQ(countOf(protocol, "В норма\r\n") + countOf(protocol, "В не норма\r\n") + missed, 192);
    EXPECT_GT(countOf(protocol, "не норма\r\n"), 0);
    EXPECT_NE(protocol.find("\r\nПри выполнении поверки по напряжению были обнаружены несоответствия норме.\r\n"),
              std::string::npos);
    EXPECT_EQ(fault_pov, 0);
}

// Channel 3 overloads the meter at 0.1 V: its step is kept as not verified
// and the series, every other step in tolerance, closes with the fault verdict.
TEST(ProgramRun, AnOverloadingChannelIsNotLostFromTheRecord)
{
    prepareBench("overload.yaml");
    writeFile("tarvopoints.ini", "[U]\np0 = 0.1\n");
    RunResult run = runProgram(automaticMode + R"(
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
expect-popup "Мультиметр не дал отсчёта.\nПродолжить?" yes
expect-popup "При выполнении поверки по напряжению\nбыли обнаружены несоответствия норме."
expect-rows PP TABLE_U 16
expect-cell PP TABLE_U 3 3 "нет отсчёта"
expect-cell PP TABLE_U 4 3 "не поверено"
expect-cell PP TABLE_U 2 4 0.1
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    std::string protocol = readProtocol();
    EXPECT_EQ(countOf(protocol, "В норма\r\n"), 15);
    EXPECT_EQ(countOf(protocol, "\r\n3          0.1000В   нет отсчёта ("), 1) << protocol;
    EXPECT_EQ(countOf(protocol, ") не поверено\r\n"), 1);
    EXPECT_NE(protocol.find("\r\nПри выполнении поверки по напряжению были обнаружены несоответствия "
                            "норме.\r\n"),
              std::string::npos);
    EXPECT_EQ(countOf(protocol, "неисправностей не обнаружено"), 0);
}

// A point beyond the set-value field is not verified on any channel, with its
// reason; the point after it is verified as usual.
TEST(ProgramRun, AnUnreachablePointIsRecordedAsNotVerified)
{
    prepareBench("ideal-hpe1412.yaml");
    writeFile("tarvopoints.ini", "[U]\np0 = 12.0\np1 = 1.0\n");
    RunResult run = runProgram(automaticMode + R"(
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
expect-popup "При выполнении поверки по напряжению\nбыли обнаружены несоответствия норме."
expect-rows PP TABLE_U 32
expect-cell PP TABLE_U 2 16 12
expect-cell PP TABLE_U 3 16 "не задано"
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    std::string protocol = readProtocol();
    EXPECT_EQ(countOf(protocol,
                      "     12.0000В   не задано (вне диапазона поля «заданное» -10...10) не "
                      "поверено\r\n"),
              16);
    EXPECT_EQ(countOf(protocol, "      1.0000В   "), 16);
    EXPECT_EQ(countOf(protocol, "В норма\r\n"), 16);
    EXPECT_NE(run.transcript.find("status: \"Точка 12.0000 В вне диапазона поля «заданное» (-10…10), "
                                  "не поверена\""),
              std::string::npos)
        << run.transcript;
}

TEST(ProgramRun, ABadPointsFileIsToldOnceAndItsGoodItemsAreUsed)
{
    prepareBench("none");
    writeFile("tarvopoints.ini", "[I]\np0 = 5\np1 = abc\n[U]\nstray line\np0 = 1\n");
    RunResult run = runProgram(R"(
expect-popup "Файл точек поверки tarvopoints.ini прочитан не полностью:\n— строка 5 не разобрана и пропущена\n— [I] p1 = «abc» — не число, список закончен перед ним\nВ силе: точек тока 1, напряжения 1; допуски dU2 = 0.002 В, dU10 = 0.002 В, dI = 0.02 мА."
expect-popup "Инструмент не найден\nПанель запускается в демонстрационном режиме"
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(points_I, 1);
    EXPECT_EQ(point_I[0], 5.0);
    EXPECT_EQ(points_U, 1);
    EXPECT_EQ(point_U[0], 1.0);
}

TEST(ProgramRun, AStopLeftByAManualEntryEndsTheNextRunAtOnce)
{
    prepareBench("ideal-hpe1412.yaml");
    RunResult run = runProgram(R"(
press SI OK
menu MNU_SELECT_HP1412
press SI OK
tab MP PP
set PP U_Z 1.0
press PP SET
expect PP U_I 1.0
set PP U_I 1.5
press PP INPUT
expect-popup "Полученное значение не соответствует норме.\nПродолжить?" no
check PP auto_p on
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
expect-rows PP TABLE_U 1
expect-label PP SET "Старт"
expect PP CHAN 1
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(stop_pov, 0);
}

TEST(ProgramRun, AnEmptyPointListStartsNoRunAndSaysWhy)
{
    prepareBench("ideal-hpe1412.yaml");
    writeFile("tarvopoints.ini", "[MAXDELTA]\ndU2 = 0.001\n");
    RunResult run = runProgram(automaticMode + R"(
press PP SET
expect-popup "Автоповерка напряжения не начата: список точек напряжения пуст.\nВ файле точек поверки tarvopoints.ini нет раздела [U]."
expect-rows PP TABLE_U 0
expect-label PP SET "Старт"
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(points_U, 0);
    EXPECT_EQ(points_I, 0);
    EXPECT_DOUBLE_EQ(MaxDeltaU_2, 0.001);
}

TEST(ProgramRun, AutomaticModeWithoutAMultimeterIsRefused)
{
    prepareBench("ideal-hpe1412.yaml");
    RunResult run = runProgram(R"(
press SI OK
tab MP PP
check PP auto_p on
expect PP auto_p off
expect-label PP SET "Установить"
press PP SET
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(auto_pov, 0);
    EXPECT_NE(run.transcript.find("status: \"Автоповерка невозможна"), std::string::npos) << run.transcript;
}

TEST(ProgramRun, AnUnopenableProtocolLeavesTheScreenLogUntilAnotherFileIsChosen)
{
    prepareBench("none");
    std::filesystem::create_directory(workDir() + "/tarvo.log");
    RunResult run = runProgram(R"(
expect-popup "Инструмент не найден\nПанель запускается в демонстрационном режиме"
tab MP PP
expect-popup "Сообщения будут выводиться только на экран"
set PP U_Z 1.0
press PP SET
press PP INPUT
expect-rows CHLP LOG 4
press PP FILE_NAME_S
answer "other.log"
expect PP FILE_NAME "other.log"
press PP INPUT
expect-rows CHLP LOG 3
)" + quit);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    std::string protocol = readProtocol("other.log");
    EXPECT_EQ(countOf(protocol, "Протокол проверки погрешности модуля ТАРВО\r\n"), 1);
    EXPECT_EQ(countOf(protocol, "норма\r\n"), 1);
    EXPECT_EQ(countOf(protocol, "A(U)x"), 0) << "the heading went to the screen before";
}

} // namespace
