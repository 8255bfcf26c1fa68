// Calibration of one point by a value the operator measured and typed in.
#include "panel/calibration/calibration.h"

#include <cmath>

#include "interfaces/tarvodrv.h"
#include "panel/calibration/calib_sheet.h"
#include "panel/feed/feed.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "platform/ui/ui.h"

namespace {

// Entries such as 10.8 against 9.8 differ by 1.0 only up to binary rounding.
const double kMaxDeviation = 1.0 + 1e-9;

const char kRejected[] = "Попытка ввести неверное значение";

bool plausible(double set, double entered, int range)
{
    if (!std::isfinite(entered))
        return false;
    if (std::fabs(set - entered) > kMaxDeviation)
        return false;
    if (set * entered < 0)
        return false;
    // The ADC coefficient divides by the entry.
    if (range == calib::kAdcRange && entered == 0.0)
        return false;
    return true;
}

// The module's ADC reading against the entered voltage; whether it was stored.
bool storeAdcCoefficient(ViSession vi, int chan, int column, double entered)
{
    ViInt16 reading = 0;
    const ViStatus st = tarvodrv_mACP(vi, static_cast<ViInt16>(chan), 16, 0, &reading);
    error(st);
    if (st < 0 || !Calc)
        return false;
    const double coef = (reading / 32767.0 * 10.0) / entered;
    Calc->adcCoef[column - 1] = coef;
    unsavedFlag = 1;
    ui::SetTableCellVal(hCP, CP_TABLE, ui::MakePoint(column, 2), coef);
    return true;
}

bool storePoint(int chan, int range, int column, double entered)
{
    ui::SetTableCellVal(hCP, CP_TABLE, ui::MakePoint(column, 2), entered);
    if (!Calc)
        return false;
    const int ch = chan - 1, i = column - 1;
    if (range == 0) {
        Calc->code[ch][0][i] = Calc->codeI;
        Calc->point[ch][0][i] = -entered;
    } else {
        Calc->code[ch][range][i] = Calc->codeU;
        Calc->point[ch][range][i] = entered;
    }
    unsavedFlag = 1;
    return true;
}

} // namespace

ViStatus CalibrP_O(ViSession session, int chanIndex, int range, int pointIndex, int)
{
    if (chanIndex < 0 || chanIndex >= calib::kChannels || range < 0 || range > calib::kAdcRange || pointIndex < 0 ||
        pointIndex >= calib::kPoints)
        return VI_ERROR_INV_PARAMETER;
    const double v = calib::nominal(chanIndex, range, pointIndex);
    const auto chan = static_cast<ViInt16>(chanIndex + 1);
    if (range == 0)
        return tarvodrv_config(session, chan, v, v >= 0 ? 9.9 : -9.9, 0);
    return tarvodrv_config(session, chan, v >= 0 ? 9.5 : -9.5, v, 1);
}

int CalibrCallback(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    const int chan = calib::selectedChannel();
    const int range = calib::selectedRange();
    const int column = calib::selectedPoint();
    ui::SetCtrlVal(hVP, VP_OUTPUT, calib::nominal(chan - 1, range, column - 1));

    if (const ViSession vi = shellState.vi) {
        shellState.status = CalibrP_O(vi, chan - 1, range, column - 1, 1);
        if (shellState.status < 0)
            error(shellState.status);
        if (const auto on = calib::switchPendingOn(vi)) {
            shellState.status = *on;
            if (*on < 0)
                return 0;
        }
    }
    ui::InstallPopup(hVP);
    return 0;
}

int CloseVP(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    const int chan = calib::selectedChannel();
    const int range = calib::selectedRange();
    const int column = calib::selectedPoint();
    double entered = 0.0;
    ui::GetCtrlVal(hVP, VP_OUTPUT, &entered);
    const double set = calib::nominal(chan - 1, range, column - 1);

    if (!plausible(set, entered, range)) {
        feed::calibrationPoint(results::CalibrationOrigin::Entered, chan, range, column, set, entered, 0, false,
                               kRejected);
        calib::showMessage(kRejected);
        return 0;
    }
    const bool stored = range == calib::kAdcRange ? storeAdcCoefficient(shellState.vi, chan, column, entered)
                                                  : storePoint(chan, range, column, entered);
    const unsigned code = !Calc || range == calib::kAdcRange ? 0u : range == 0 ? Calc->codeI : Calc->codeU;
    feed::calibrationPoint(results::CalibrationOrigin::Entered, chan, range, column, set, entered, code, stored,
                           stored ? "" : "нет записи калибровки");
    ui::RemovePopup(hVP);

    if (column < calib::kPoints) {
        const ui::Point next = ui::MakePoint(column + 1, 2);
        ui::SetActiveTableCell(hCP, CP_TABLE, next);
        calib::markPoint(column + 1);
        ui::SetActiveTableCell(hCP, CP_TABLE, next);
    }
    return 0;
}

int CancelVP(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    ui::RemovePopup(hVP);
    return 0;
}
