// One verification result: its table row, its judgement against the limit
// and its protocol line; and the same record of a step that gave no result.
#include <string>

#include "panel/feed/feed.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "panel/verification/verification.h"
#include "panel/verification/verify_channel.h"
#include "panel/verification/verify_conditions.h"
#include "panel/verification/verify_points.h"
#include "panel/verification/verify_results.h"
#include "panel/verification/verify_run.h"
#include "platform/core/number_text.h"
#include "platform/ui/ui.h"

namespace {

constexpr int errorColour = 0xFF0000;

// A value in the protocol's columns.
std::string column(double value) { return tv::rightAligned(tv::fixedText(value, 4), 10); }

void scrollToRow(int table, int row)
{
    // The window keeps a few rows in view; the last ones should be those.
    int height = 0;
    int first = row;
    if (ui::GetCtrlAttribute(hPP, table, ui::ATTR_CTRL_HEIGHT, &height) >= 0) {
        int visibleRows = height / 20 - 1;
        if (visibleRows > 1)
            first = row - visibleRows + 1;
    }
    ui::SetCtrlAttribute(hPP, table, ui::ATTR_FIRST_VISIBLE_ROW, first > 1 ? first : 1);
}

} // namespace

namespace verify {

namespace {

int tableOf(int voltageMode) { return voltageMode ? PP_TABLE_U : PP_TABLE_I; }

// A new last row with the channel and the set value; its number.
int appendRow(int table, int channel, double setValue)
{
    ui::InsertTableRows(hPP, table, -1, 1);
    int row = 0;
    ui::GetNumTableRows(hPP, table, &row);
    ui::SetTableCellVal(hPP, table, ui::MakePoint(1, row), static_cast<double>(channel));
    ui::SetTableCellVal(hPP, table, ui::MakePoint(2, row), setValue);
    return row;
}

void setTextCell(int table, int column, int row, const char *text)
{
    ui::SetTableCellAttribute(hPP, table, ui::MakePoint(column, row), ui::ATTR_CELL_TYPE, ui::VAL_CELL_STRING);
    ui::SetTableCellVal(hPP, table, ui::MakePoint(column, row), text);
}

void markFault(int table, int row)
{
    fault_pov = 1;
    ui::SetTableCellAttribute(hPP, table, ui::MakePoint(4, row), ui::ATTR_TEXT_COLOR, errorColour);
}

void writeHeadingIfDue(int voltageMode)
{
    if (!header_pov)
        return;
    header_pov = 0;
    // A heading outside an automatic run opens a manual series.
    if (!runInProgress()) {
        askWorkConditions();
        feed::seriesBegins(voltageMode, false);
    }
    if (voltageMode)
        WriteLOG(logFile, "канал          Uз            Uх           A(U)x\n");
    else
        WriteLOG(logFile, "канал         Iз            Iх            A(I)x\n");
}

// An automatic series may be told once to go on through all its faults; the
// protocol is the same as if every question had been answered yes.
void askWhetherToGoOn(int voltageMode)
{
    static const char *const title = "Не норма";
    static const char *const question = "Полученное значение не соответствует норме.\nПродолжить?";
    if (!runInProgress()) {
        if (ui::YesNoPopup(title, question) != 1)
            stop_pov = 1;
        return;
    }
    if (faultsAnsweredForSeries())
        return;
    switch (ui::YesNoAllPopup(title, question, kYesForAll)) {
    case ui::VAL_ANSWER_YES: break;
    case ui::VAL_ANSWER_YES_FOR_ALL:
        goOnThroughFaultsOfSeries();
        showStatus(std::string("«Да, для всех»: ") + (voltageMode ? "поверка напряжения" : "поверка тока") +
                       " идёт до конца серии без вопросов «Не норма»",
                   StatusKind::News);
        break;
    default: stop_pov = 1;
    }
}

} // namespace

void enterResult(int voltageMode, int channel, double setValue, double reading)
{
    int table = tableOf(voltageMode);
    double error = reading - setValue;

    int row = appendRow(table, channel, setValue);
    ui::SetTableCellVal(hPP, table, ui::MakePoint(3, row), reading);
    ui::SetTableCellVal(hPP, table, ui::MakePoint(4, row), error);

    bool fault = outOfTolerance(error, limitFor(voltageMode, setValue));
    if (fault)
        markFault(table, row);
    scrollToRow(table, row);

    recordResult(voltageMode, static_cast<unsigned short>(channel), setValue, reading, error, fault ? 1 : 0);
    ui::SetActiveCtrl(hPP, PP_U_Z);
}

void recordResult(int voltageMode, unsigned short channel, double setValue, double reading, double error, int fault)
{
    const char *verdict = fault ? "не норма" : "норма";
    writeHeadingIfDue(voltageMode);
    if (voltageMode)
        WriteLOG(logFile, "%d      %sВ   %sВ   %sВ %s\n", channel, column(setValue).c_str(), column(reading).c_str(),
                 column(error).c_str(), verdict);
    else
        WriteLOG(logFile, "%d     %sмА  %sмА  %sмА %s\n", channel, column(setValue).c_str(), column(reading).c_str(),
                 column(error).c_str(), verdict);
    feed::result(voltageMode, channel, setValue, reading, error, limitFor(voltageMode, setValue), fault != 0);

    if (fault)
        askWhetherToGoOn(voltageMode);
}

void enterNoResult(int voltageMode, int channel, double setValue, NoResult kind, const std::string &why)
{
    const bool notMeasured = kind == NoResult::notMeasured;
    const char *what = notMeasured ? "нет отсчёта" : "не задано";
    int table = tableOf(voltageMode);

    int row = appendRow(table, channel, setValue);
    setTextCell(table, 3, row, what);
    setTextCell(table, 4, row, "не поверено");
    markFault(table, row);
    scrollToRow(table, row);

    writeHeadingIfDue(voltageMode);
    if (voltageMode)
        WriteLOG(logFile, "%d      %sВ   %s (%s) не поверено\n", channel, column(setValue).c_str(), what, why.c_str());
    else
        WriteLOG(logFile, "%d     %sмА  %s (%s) не поверено\n", channel, column(setValue).c_str(), what, why.c_str());
    feed::notMeasured(voltageMode, channel, setValue, limitFor(voltageMode, setValue), why);

    if (notMeasured && ui::YesNoPopup("Нет отсчёта", "Мультиметр не дал отсчёта.\nПродолжить?") != 1)
        stop_pov = 1;
}

} // namespace verify
