// The calibration table: nominal points, the record's defaults, the display
// of one channel and range, the selectors and the control output.
#include "panel/calibration/calibration.h"

#include <string>

#include "interfaces/tarvodrv.h"
#include "math/tarvo_math/tarvo_math.h"
#include "panel/calibration/calib_sheet.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "platform/ui/ui.h"

CalibrationState calibrationState;
const double adcPoints[4] = {5.0, 1.0, -1.0, -5.0};

namespace {

const double kNominal[calib::kRanges][calib::kPoints] = {
    {9.8, 0.05, -0.05, -9.8},
    {2.0, 0.05, -0.05, -2.0},
    {9.8, 3.1, -3.1, -9.8},
};

const double kDefaultAdcCoef = 0.883;

} // namespace

namespace calib {

int selectedChannel()
{
    unsigned chan = 1;
    ui::GetCtrlVal(hCP, CP_CHAN, &chan);
    if (chan < 1)
        return 1;
    if (chan > static_cast<unsigned>(kChannels))
        return kChannels;
    return static_cast<int>(chan);
}

int selectedRange()
{
    int range = 0;
    ui::GetCtrlVal(hCP, CP_DIAP, &range);
    if (range < 0 || range > kAdcRange)
        return 0;
    return range;
}

int selectedPoint()
{
    ui::Point cell{1, 1};
    ui::GetActiveTableCell(hCP, CP_TABLE, &cell);
    if (cell.x < 1)
        return 1;
    if (cell.x > kPoints)
        return kPoints;
    return cell.x;
}

double nominal(int chanIndex, int range, int pointIndex)
{
    if (range == kAdcRange)
        return adcPoints[pointIndex];
    return calibr_in[chanIndex][range][pointIndex];
}

void showMessage(const char *text, StatusKind kind) { showStatusLine(text, kind); }

void showDriverMessage(const char *prefix, ViStatus code) { showMessage((prefix + driverText(code)).c_str()); }

void markPoint(int column)
{
    ui::SetTableCellRangeAttribute(hCP, CP_TABLE, ui::MakeRect(1, 1, 1, kPoints), ui::ATTR_TEXT_BGCOLOR, kGrey);
    ui::SetTableCellAttribute(hCP, CP_TABLE, ui::MakePoint(column, 1), ui::ATTR_TEXT_BGCOLOR, kTeal);
}

std::optional<ViStatus> switchPendingOn(ViSession vi)
{
    if (chanPending == 0)
        return std::nullopt;
    const ViStatus on = tarvodrv_switch(vi, static_cast<ViInt16>(chanPending), 1);
    if (on < 0) {
        error(on);
        return on;
    }
    chanOn = chanPending;
    chanPending = 0;
    Delay(0.1);
    return on;
}

} // namespace calib

void resetCalibrationState() { calibrationState = CalibrationState{}; }

int initCalc()
{
    for (int ch = 0; ch < calib::kChannels; ++ch) {
        for (int r = 0; r < calib::kRanges; ++r)
            for (int i = 0; i < calib::kPoints; ++i)
                calibr_in[ch][r][i] = kNominal[r][i];
        if (!Calc)
            continue;

        // The tag stays invalid until every channel is done, so these codes
        // follow the uncalibrated law.
        if (Calc->tag != CALC_TAG_OLD && Calc->tag != CALC_TAG) {
            const auto c = static_cast<int16_t>(ch);
            for (int i = 0; i < calib::kPoints; ++i) {
                const double current = -calibr_in[ch][0][i];
                Calc->point[ch][0][i] = current;
                Calc->code[ch][0][i] = static_cast<uint16_t>(tarvoMath_val2code(Calc, 0, c, current));
            }
            for (int r = 1; r < calib::kRanges; ++r)
                for (int i = 0; i < calib::kPoints; ++i) {
                    const double voltage = calibr_in[ch][r][i];
                    Calc->point[ch][r][i] = voltage;
                    Calc->code[ch][r][i] = static_cast<uint16_t>(tarvoMath_val2code(Calc, 1, c, voltage));
                }
        }
        if (Calc->tag != CALC_TAG)
            for (double &coef : Calc->adcCoef)
                coef = kDefaultAdcCoef;
    }
    if (Calc)
        Calc->tag = CALC_TAG;
    return 0;
}

int changeTable()
{
    const int chan = calib::selectedChannel();
    const int range = calib::selectedRange();
    for (int k = 1; k <= calib::kPoints; ++k) {
        const int i = k - 1;
        ui::SetTableCellVal(hCP, CP_TABLE, ui::MakePoint(k, 1), calib::nominal(chan - 1, range, i));
        if (range == calib::kAdcRange) {
            if (Calc)
                ui::SetTableCellVal(hCP, CP_TABLE, ui::MakePoint(k, 2), Calc->adcCoef[i]);
            continue;
        }
        if (Calc) {
            const double measured = Calc->point[chan - 1][range][i];
            ui::SetTableCellVal(hCP, CP_TABLE, ui::MakePoint(k, 2), range == 0 ? -measured : measured);
        }
        ui::SetTableCellVal(hCP, CP_TABLE, ui::MakePoint(k, 3), static_cast<double>(calibr_nout[chan - 1][range][i]));
    }
    return 0;
}

int ChanCallback(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_VAL_CHANGED)
        return 0;
    const ViStatus off = tarvodrv_switch(shellState.vi, 0, 0);
    if (off < 0) {
        error(off);
        return 0;
    }
    chanOn = 0;
    chanPending = calib::selectedChannel();
    ui::SetCtrlVal(hCP, CP_ED_IZM, calib::selectedRange());
    changeTable();
    return 0;
}

int DiapCallback(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_VAL_CHANGED)
        return 0;
    ui::SetCtrlVal(hCP, CP_ED_IZM, calib::selectedRange());
    changeTable();
    return 0;
}

int changeMpTable(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_GOT_FOCUS && event != ui::EVENT_LOST_FOCUS)
        return 0;
    ui::Point active{1, 1};
    ui::GetActiveTableCell(hCP, CP_TABLE, &active);
    if (event == ui::EVENT_GOT_FOCUS)
        ui::SetTableCellRangeAttribute(hCP, CP_TABLE, ui::MakeRect(1, 1, 1, calib::kPoints), ui::ATTR_TEXT_BGCOLOR,
                                       calib::kGrey);
    else
        ui::SetTableCellAttribute(hCP, CP_TABLE, ui::MakePoint(calib::selectedPoint(), 1), ui::ATTR_TEXT_BGCOLOR,
                                  calib::kTeal);
    ui::SetActiveTableCell(hCP, CP_TABLE, active);
    return 0;
}

// The button is never made operable; should it be, it changes nothing, so a
// stray event cannot touch the record.
int changeCf(int, int, int, void *, int, int) { return 0; }

int ctrlMesure(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    double x = 0.0;
    ui::GetCtrlVal(hCP, CP_CONTROL_VAL, &x);
    const int chan = calib::selectedChannel();
    const int range = calib::selectedRange();
    const double limit = x < 0 ? -1.0 : 1.0;
    const double current = range == 0 ? x : limit;
    const double voltage = range == 0 ? limit : x;

    const ViSession vi = shellState.vi;
    if (const auto on = calib::switchPendingOn(vi)) {
        shellState.status = *on;
        if (*on < 0)
            return 0;
    }
    shellState.status = tarvodrv_config(vi, static_cast<ViInt16>(chan), current, voltage, range == 0 ? 0 : 1);
    if (shellState.status < 0)
        error(shellState.status);
    return 0;
}
