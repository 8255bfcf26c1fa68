// Automatic calibration of the selected channels against the multimeter:
// current points first, then voltage points, each after the operator has
// connected the right cable.
#include "panel/p_tarvo/calibration.h"

#include <cmath>

#include "interfaces/tarvodrv.h"
#include "panel/gauge/gauge.h"
#include "panel/msgp/msgp.h"
#include "panel/p_tarvo/calib_sheet.h"
#include "panel/p_tarvo/results_feed.h"
#include "panel/p_tarvo/shell_state.h"
#include "panel/resources/p_tarvo.h"
#include "platform/ui/ui.h"

namespace {

const int kChannelBoxes[calib::kChannels] = {
    CP_C_1, CP_C_2,  CP_C_3,  CP_C_4,  CP_C_5,  CP_C_6,  CP_C_7,  CP_C_8,
    CP_C_9, CP_C_10, CP_C_11, CP_C_12, CP_C_13, CP_C_14, CP_C_15, CP_C_16,
};

const char kTitle[] = "Калибровка";
const char kCurrentCable[] = "Подключите кабель для измерения тока мультиметром";
const char kVoltageCable[] = "Подключите кабель для измерения напряжения мультиметром";
const char kWait[] = "\r\nПодождите\r\n Идет калибровка\r\n";

const int kFunctionCurrent = 7;
const int kFunctionVoltage = 5;
const double kWideRange = 10.0;
const double kNarrowRange = 0.1;
const double kNoRange = -1.0;

const char kCurrentTooFar[] = "отличается от номинала на 1 мА или больше";
const char kVoltageTooFar[] = "отличается от номинала на 100 % или больше";

const char *skipReason(bool near, const char *tooFar)
{
    if (!near) return tooFar;
    return Calc ? "" : "нет записи калибровки";
}

// Internal result of one step: carry on, or end with this status.
struct Step {
    bool ok;
    ViStatus status;
};

bool boxOn(int control)
{
    int on = 0;
    ui::GetCtrlVal(hCP, control, &on);
    return on != 0;
}

unsigned channelMask()
{
    if (boxOn(CP_C_ALL)) return 0xFFFF;
    unsigned mask = 0;
    for (int n = 0; n < calib::kChannels; ++n)
        if (boxOn(kChannelBoxes[n])) mask |= 1u << n;
    return mask;
}

// The reset leaves every output off.
ViStatus failureEnd(ViStatus st)
{
    tarvodrv_reset(vi);
    chanOn = 0;
    changeTable();
    msgpHide();
    return st;
}

bool driverOk(const char *name, ViStatus st)
{
    status = st;
    if (st >= 0) return true;
    calib::showDriverMessage(name, st);
    return false;
}

// Sets the output, switches it on alone, takes one reading and switches it
// off; code is the DAC code the driver applied for this very output.
Step measurePoint(int chan, double current, double voltage, bool currentReading,
                  double *reading, uint16_t *code)
{
    if (!driverOk("tarvodrv_config ",
                  tarvodrv_config(vi, static_cast<ViInt16>(chan), current, voltage, 1)))
        return {false, status};
    if (Calc) *code = currentReading ? Calc->codeI : Calc->codeU;
    if (!driverOk("tarvodrv_switch ", tarvodrv_switch(vi, static_cast<ViInt16>(chan), 1)))
        return {false, status};
    chanOn = chan;
    const int measured = currentReading ? measureI(reading) : measureU(reading);
    if (measured < 0) {
        status = measured;
        return {false, status};
    }
    if (!driverOk("tarvodrv_switch ", tarvodrv_switch(vi, static_cast<ViInt16>(chan), 0)))
        return {false, status};
    chanOn = 0;
    return {true, status};
}

Step calibrateCurrent(unsigned mask)
{
    msgpDisplay(kWait);
    configMultimeter(kFunctionCurrent);
    for (int i = 0; i < calib::kPoints; ++i)
        for (int chan = 1; chan <= calib::kChannels; ++chan) {
            if (!(mask & (1u << (chan - 1)))) continue;
            const double v = calibr_in[chan - 1][0][i];
            double amperes = 0.0;
            uint16_t code = 0;
            const Step step = measurePoint(chan, v, v > 0 ? 9.9 : -9.9, true, &amperes, &code);
            if (!step.ok) return step;
            const double mA = 1000.0 * amperes;
            const bool near = std::fabs(mA - v) < 1.0;
            if (Calc && near) {
                Calc->point[chan - 1][0][i] = -mA;
                Calc->code[chan - 1][0][i] = code;
                unsavedFlag = 1;
            }
            feed::calibrationPoint(results::CalibrationOrigin::Automatic, chan, 0, i + 1, v, mA,
                                   code, Calc && near, skipReason(near, kCurrentTooFar));
        }
    msgpHide();
    return {true, status};
}

Step calibrateVoltage(unsigned mask)
{
    msgpDisplay(kWait);
    configMultimeter(kFunctionVoltage);
    ViStatus st = measSetURange(kWideRange);
    if (st < 0) return {false, st};
    double lastRange = kNoRange;
    for (int r = 1; r < calib::kRanges; ++r)
        for (int i = 0; i < calib::kPoints; ++i) {
            const bool small = r == 1 && (i == 1 || i == 2);
            const double range = small ? kNarrowRange : kWideRange;
            if (range != lastRange) {
                st = measSetURange(range);
                if (st < 0) return {false, st};
                lastRange = range;
            }
            for (int chan = 1; chan <= calib::kChannels; ++chan) {
                if (!(mask & (1u << (chan - 1)))) continue;
                const double v = calibr_in[chan - 1][r][i];
                double volts = 0.0;
                uint16_t code = 0;
                const Step step = measurePoint(chan, v > 0 ? 1.0 : -1.0, v, false, &volts, &code);
                if (!step.ok) return step;
                // A zero nominal gives a non-finite ratio and is never taken.
                const bool near = std::fabs((volts - v) / v) < 1.0;
                if (Calc && near) {
                    Calc->point[chan - 1][r][i] = volts;
                    Calc->code[chan - 1][r][i] = code;
                    unsavedFlag = 1;
                }
                feed::calibrationPoint(results::CalibrationOrigin::Automatic, chan, r, i + 1, v,
                                       volts, code, Calc && near,
                                       skipReason(near, kVoltageTooFar));
            }
        }
    return {true, status};
}

} // namespace

int calibrate()
{
    status = tarvodrv_reset(vi);
    if (status != 0) {
        calib::showDriverMessage("tarvodrv_reset ", status);
        if (status < 0) return failureEnd(status);
    }
    const unsigned mask = channelMask();
    if (mask == 0) {
        msgpHide();
        return status;
    }

    if (ui::ConfirmPopup(kTitle, kCurrentCable)) {
        const Step step = calibrateCurrent(mask);
        if (!step.ok) return failureEnd(step.status);
    }
    if (!ui::ConfirmPopup(kTitle, kVoltageCable)) {
        status = -1;
        return failureEnd(status);
    }
    const Step step = calibrateVoltage(mask);
    if (!step.ok) return failureEnd(step.status);

    tarvodrv_reset(vi);
    chanOn = 0;
    changeTable();
    msgpHide();
    return 0;
}

int autoCalibrCB(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT) return 0;
    calibrate();
    return 0;
}

void autoCalibr(int, int, void *, int)
{
    calibrate();
}

int auto_cal_but(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT) return 0;
    const int all = boxOn(CP_C_ALL) ? 1 : 0;
    for (int control : kChannelBoxes) ui::SetCtrlVal(hCP, control, all);
    return 0;
}

int auto_cal_once(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT) return 0;
    for (int control : kChannelBoxes)
        if (!boxOn(control)) {
            ui::SetCtrlVal(hCP, CP_C_ALL, 0);
            return 0;
        }
    ui::SetCtrlVal(hCP, CP_C_ALL, 1);
    return 0;
}
