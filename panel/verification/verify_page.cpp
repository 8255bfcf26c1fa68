// The verification sheet: mode and channel, the manual set, the entry of a
// reading, and the switch between manual and automatic work.
#include <string>

#include "panel/gauge/gauge.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "panel/verification/verification.h"
#include "panel/verification/verify_auto.h"
#include "panel/verification/verify_channel.h"
#include "panel/verification/verify_conditions.h"
#include "panel/verification/verify_points.h"
#include "panel/verification/verify_results.h"
#include "panel/verification/verify_run.h"
#include "platform/ui/ui.h"

VerificationState verificationState;

namespace {

unsigned short readChannel()
{
    unsigned short channel = 1;
    ui::GetCtrlVal(hPP, PP_CHAN, &channel);
    return channel;
}

double readDouble(int control)
{
    double value = 0.0;
    ui::GetCtrlVal(hPP, control, &value);
    return value;
}

void showManualControls(bool manual)
{
    verify::setVisible(PP_INPUT, manual);
    verify::setVisible(PP_U_I, manual);
    verify::setVisible(PP_R, manual);
    // A run in progress keeps its stop button; its end labels the button.
    if (!verify::runInProgress())
        ui::SetCtrlAttribute(hPP, PP_SET, ui::ATTR_LABEL_TEXT, manual ? "Установить" : "Старт");
}

void manualSet(ViSession vi)
{
    unsigned short channel = readChannel();
    int mode = verify::pageMode();
    double setValue = readDouble(PP_U_Z);

    if (mode) {
        ui::SetCtrlVal(hPP, PP_U_I, setValue);
    } else {
        int resistance = 1000;
        ui::GetCtrlVal(hPP, PP_R, &resistance);
        ui::SetCtrlVal(hPP, PP_U_I, resistance * setValue / 1000.0);
    }

    if (vi) {
        ViStatus result = verify::configureChannel(vi, mode, channel, setValue);
        if (result < 0) {
            const std::string text = driverText(result);
            verify::showStatus(text);
            verify::enterNoResult(mode, channel, setValue, verify::NoResult::notSet, "модуль: " + text);
            return;
        }
        if (channel != chanOn)
            setChan(hPP, PP_CHAN, ui::EVENT_COMMIT, nullptr, 0, 0);
    }
    ui::SetActiveCtrl(hPP, PP_U_I);
    stop_pov = 0;
}

} // namespace

int setModeP(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    verify::showMode();
    if (!verify::runInProgress())
        showEmptyPointList();
    return 0;
}

void showEmptyPointList()
{
    const bool voltage = verify::pageMode() != 0;
    if ((voltage ? points_U : points_I) > 0)
        return;
    const std::string what = voltage ? "напряжения" : "тока";
    verify::showStatus("Список точек " + what + " пуст: автоповерка " + what + " невозможна.");
}

int vavChgU_Z(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT || event == ui::EVENT_VAL_CHANGED)
        ui::SetActiveCtrl(hPP, PP_SET);
    return 0;
}

int vavChgU_I(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT || event == ui::EVENT_VAL_CHANGED)
        ui::SetActiveCtrl(hPP, PP_INPUT);
    return 0;
}

int setP(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    if (auto_pov)
        verify::runAutomatic(shellState.vi);
    else
        manualSet(shellState.vi);
    return 0;
}

int inputP(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    int mode = verify::pageMode();
    unsigned short channel = readChannel();
    double setValue = readDouble(PP_U_Z);
    double reading = readDouble(PP_U_I);
    if (!mode) {
        int resistance = 1000;
        ui::GetCtrlVal(hPP, PP_R, &resistance);
        if (resistance == 0) {
            verify::showStatus("R = 0 Ом: ток вычислить нельзя, результат не записан. "
                               "Задайте сопротивление нагрузки.");
            ui::SetActiveCtrl(hPP, PP_R);
            return 0;
        }
        reading = reading / resistance * 1000.0;
    }
    verify::enterResult(mode, channel, setValue, reading);
    return 0;
}

int auto_p(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    int ticked = 0;
    ui::GetCtrlVal(hPP, PP_auto_p, &ticked);
    if (shellState.vi) {
        if (ticked && !hasMultimeter()) {
            auto_pov = 0;
            ui::SetCtrlVal(hPP, PP_auto_p, 0);
            verify::showStatus("Автоповерка невозможна: не выбран мультиметр "
                               "(меню «Инструмент», «Выбор мультиметра»).");
            return 0;
        }
        auto_pov = ticked;
    }
    if (!hasMultimeter())
        return 0;
    showManualControls(!auto_pov);
    return 0;
}

void resetVerificationState()
{
    closeProtocol();
    verificationState = VerificationState{};
    verify::restoreBuiltInPoints();
    verify::resetConditionsDialog();
}

int setStop(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        stop_pov = 1;
    return 0;
}

void registerVerificationCallbacks()
{
    ui::registerCallback("setModeP", setModeP);
    verify::registerConditionsCallbacks();
    ui::registerCallback("setChan", setChan);
    ui::registerCallback("vavChgU_Z", vavChgU_Z);
    ui::registerCallback("vavChgU_I", vavChgU_I);
    ui::registerCallback("setP", setP);
    ui::registerCallback("setStop", setStop);
    ui::registerCallback("inputP", inputP);
    ui::registerCallback("auto_p", auto_p);
    ui::registerCallback("writeLog", writeLog);
    ui::registerCallback("cancelP", cancelP);
    ui::registerCallback("selFName", selFName);
    ui::registerCallback("okMsgCB", okMsgCB);
    ui::registerCallback("showChart", showChart);
    ui::registerCallback("closeChart", closeChart);
    ui::registerMenuCallback("writeReport", writeReport);
    followResultsInChart();
}
