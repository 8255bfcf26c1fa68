// Automatic calibration of the selected channels against the multimeter:
// current points first, then voltage points, each after the operator has
// connected the right cable. A reading is stored only when it can be
// trusted, and the operator is told which points were left as they were.
#include "panel/calibration/calibration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/tarvodrv.h"
#include "panel/calibration/calib_sheet.h"
#include "panel/feed/feed.h"
#include "panel/gauge/gauge.h"
#include "panel/lab/lab_settings.h"
#include "panel/msgp/msgp.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "platform/core/number_text.h"
#include "platform/ui/ui.h"

namespace {

const int kChannelBoxes[calib::kChannels] = {
    CP_C_1, CP_C_2,  CP_C_3,  CP_C_4,  CP_C_5,  CP_C_6,  CP_C_7,  CP_C_8,
    CP_C_9, CP_C_10, CP_C_11, CP_C_12, CP_C_13, CP_C_14, CP_C_15, CP_C_16,
};

const char kTitle[] = "Калибровка";
const char kCurrentCable[] = "Подключите кабель для измерения тока мультиметром";
const char kVoltageCable[] = "Подключите кабель для измерения напряжения мультиметром";
const char kAsFoundTitle[] = "Калибровка без записи «как найдено»";
const char kAsFoundNotRecorded[] = " на этом модуле в этой работе не проводилась: результаты «как найдено» до "
                                   "подстройки не будут записаны.\nПродолжить без записи «как найдено»?";
const char kWait[] = "\r\nПодождите\r\n Идет калибровка\r\n";
const char kOperation[] = "автоматическая калибровка";
const char kButtonLabel[] = "Калибровать по мультиметру";
const char kStopLabel[] = "Остановить";
const char kStopped[] = "Автоматическая калибровка остановлена, коэффициенты не изменены.";
const char kFailed[] = "Автоматическая калибровка прервана: ";
const char kNothingChanged[] = "\nКоэффициенты не изменены: точки этой калибровки не записаны.";
const char kOutputsLeftOn[] = "Выходы ТАРВО не отключены:\n";
const char kNoReading[] = "мультиметр не дал отсчёта";
const char kNotANumber[] = "отсчёт мультиметра не является конечным числом";

const int kFunctionCurrent = 7;
const int kFunctionVoltage = 5;
const double kWideRange = 10.0;
const double kNarrowRange = 0.1;
const double kNoRange = -1.0;

// Internal result of one step: carry on, or end with this status; stopped
// when the operator or a signal asked for the end, else failure says what
// failed, in the words the status line showed.
struct Step {
    bool ok;
    ViStatus status;
    bool stopped = false;
    std::string failure = {};
};

Step failed(ViStatus st, std::string what) { return {false, st, false, std::move(what)}; }
const Step kStoppedStep{false, VI_SUCCESS, true};

// The run as one operation of the run-time: only its stop button (the run's
// own button, relabelled) reaches the program meanwhile. Unless the run keeps
// what it measured, the record goes back to what it held before the run,
// also when the run is cut short by a stopped script.
class CalibrationRun {
public:
    CalibrationRun() : busy_(kOperation)
    {
        busy_.allow(hCP, CP_CALIBR_AUTO);
        ui::SetCtrlAttribute(hCP, CP_CALIBR_AUTO, ui::ATTR_LABEL_TEXT, kStopLabel);
        ui::SetCtrlAttribute(hCP, CP_CALIBR_AUTO, ui::ATTR_CALLBACK_NAME, std::string("stopCalibr"));
        if (Calc) {
            std::memcpy(points_, Calc->point, sizeof points_);
            std::memcpy(codes_, Calc->code, sizeof codes_);
        }
        unsaved_ = unsavedFlag;
        mark_ = feed::calibrationMark();
    }
    ~CalibrationRun()
    {
        if (!kept_)
            restore();
        ui::SetCtrlAttribute(hCP, CP_CALIBR_AUTO, ui::ATTR_LABEL_TEXT, kButtonLabel);
        ui::SetCtrlAttribute(hCP, CP_CALIBR_AUTO, ui::ATTR_CALLBACK_NAME, std::string("autoCalibrCB"));
    }
    CalibrationRun(const CalibrationRun &) = delete;
    CalibrationRun &operator=(const CalibrationRun &) = delete;

    void keep() { kept_ = true; }
    void restore()
    {
        if (Calc) {
            std::memcpy(Calc->point, points_, sizeof points_);
            std::memcpy(Calc->code, codes_, sizeof codes_);
        }
        unsavedFlag = unsaved_;
        feed::calibrationPutBack(mark_);
        kept_ = true;
    }

private:
    ui::BusyScope busy_;
    decltype(CalcRecord::point) points_ = {};
    decltype(CalcRecord::code) codes_ = {};
    int unsaved_ = 0;
    std::size_t mark_ = 0;
    bool kept_ = false;
};

// Lets the stop button in once a measurement.
bool stopAsked()
{
    ui::ProcessSystemEvents();
    return ui::StopRequested();
}

// A point the run measured but did not store, and why.
struct SkippedPoint {
    int chan;
    int range;
    int point;
    const char *why;
};

std::vector<SkippedPoint> skipped;

const char kOtherSign[] = "отсчёт другого знака";
const char kFarOff[] = "отсчёт далёк от номинала";
const char kOutOfOrder[] = "нарушил бы порядок точек";

bool sameSign(double reading, double nominal)
{
    return reading == 0.0 || nominal == 0.0 || (reading > 0.0) == (nominal > 0.0);
}

// The conversion takes a range's four points in order: ascending as the
// record keeps currents (sign inverted), descending for voltages.
bool keepsOrder(int chan, int range, int point, double value)
{
    auto at = [&](int i) -> double { return Calc->point[chan - 1][range][i]; };
    auto before = [range](double a, double b) { return range == 0 ? a < b : a > b; };
    return (point == 0 || before(at(point - 1), value)) &&
        (point == calib::kPoints - 1 || before(value, at(point + 1)));
}

// Stores a reading as the point's value with the code that produced it, when
// it can be trusted; otherwise notes why not. nominal and reading are in the
// range's unit; stored is the value as the record keeps it.
void takePoint(int chan, int range, int point, double nominal, double reading, bool near, double stored, uint16_t code)
{
    const char *why = !Calc                       ? "нет записи калибровки"
        : !sameSign(reading, nominal)             ? kOtherSign
        : !near                                   ? kFarOff
        : !keepsOrder(chan, range, point, stored) ? kOutOfOrder
                                                  : nullptr;
    feed::calibrationPoint(results::CalibrationOrigin::Automatic, chan, range, point + 1, nominal, reading, code,
                           why == nullptr, why ? why : "");
    if (!Calc)
        return;
    if (why) {
        skipped.push_back({chan, range, point, why});
        return;
    }
    Calc->point[chan - 1][range][point] = stored;
    Calc->code[chan - 1][range][point] = code;
    unsavedFlag = 1;
}

std::string nominalText(const SkippedPoint &p)
{
    return tv::generalText(calibr_in[p.chan - 1][p.range][p.point]) + (p.range == 0 ? " мА" : " В");
}

// One short line naming every point left as it was, channel by channel.
void reportSkipped()
{
    if (skipped.empty())
        return;
    std::stable_sort(skipped.begin(), skipped.end(),
                     [](const SkippedPoint &a, const SkippedPoint &b) { return a.chan < b.chan; });
    std::string text = "Калибровка: не записаны";
    int chan = 0;
    for (const SkippedPoint &p : skipped) {
        text += p.chan == chan ? ", " : (chan ? "; канал " : " — канал ") + std::to_string(p.chan) + ": ";
        chan = p.chan;
        text += nominalText(p) + " (" + p.why + ")";
    }
    calib::showMessage((text + ".").c_str());
}

bool boxOn(int control)
{
    int on = 0;
    ui::GetCtrlVal(hCP, control, &on);
    return on != 0;
}

unsigned channelMask()
{
    if (boxOn(CP_C_ALL))
        return 0xFFFF;
    unsigned mask = 0;
    for (int n = 0; n < calib::kChannels; ++n)
        if (boxOn(kChannelBoxes[n]))
            mask |= 1u << n;
    return mask;
}

// The reset leaves every output off. Should it fail, the outputs are switched
// off by themselves; only when that fails too is an output still live, and
// the operator must hear it before touching the wiring.
void endOutputs(ViSession vi)
{
    const ViStatus reset = tarvodrv_reset(vi);
    if (reset < 0) {
        calib::showDriverMessage("tarvodrv_reset ", reset);
        const ViStatus off = tarvodrv_switch(vi, 0, 0);
        if (off < 0)
            ui::MessagePopup(kTitle, kOutputsLeftOn + driverText(off));
        else
            chanOn = 0;
    } else {
        chanOn = 0;
    }
    changeTable();
    msgpHide();
}

ViStatus failureEnd(ViSession vi, ViStatus st)
{
    endOutputs(vi);
    return st;
}

// A driver call as a step; a failure shows the driver's message.
Step driverStep(const char *name, ViStatus st)
{
    if (st < 0)
        calib::showDriverMessage(name, st);
    return {st >= 0, st};
}

Step driverFailed(const char *name, ViStatus st) { return failed(st, name + driverText(st)); }

Step meterFailed(ViStatus st)
{
    const std::string shown = dmmFailureText(st);
    return failed(st, shown.empty() ? kNoReading : shown);
}

// Sets the output, switches it on alone, takes one reading and switches it
// off; code is the DAC code the driver applied for this very output.
Step measurePoint(ViSession vi, int chan, double current, double voltage, bool currentReading, double *reading,
                  uint16_t *code)
{
    const ViStatus set = tarvodrv_config(vi, static_cast<ViInt16>(chan), current, voltage, 1);
    if (!driverStep("tarvodrv_config ", set).ok)
        return driverFailed("tarvodrv_config ", set);
    if (Calc)
        *code = currentReading ? Calc->codeI : Calc->codeU;
    const ViStatus on = tarvodrv_switch(vi, static_cast<ViInt16>(chan), 1);
    if (!driverStep("tarvodrv_switch ", on).ok)
        return driverFailed("tarvodrv_switch ", on);
    chanOn = chan;
    const int measured = currentReading ? measureI(reading) : measureU(reading);
    if (measured < 0)
        return meterFailed(measured);
    // A driver that lets a NaN or an infinity through has given no reading.
    if (!std::isfinite(*reading)) {
        calib::showMessage(kNotANumber);
        return failed(-1, kNotANumber);
    }
    const ViStatus off = tarvodrv_switch(vi, static_cast<ViInt16>(chan), 0);
    if (!driverStep("tarvodrv_switch ", off).ok)
        return driverFailed("tarvodrv_switch ", off);
    chanOn = 0;
    return {true, off};
}

// Both phases count their measurements on one progress.
Step calibrateCurrent(ViSession vi, unsigned mask, ui::ProgressScope &progress, int &done)
{
    msgpDisplay(kWait);
    configMultimeter(kFunctionCurrent);
    for (int i = 0; i < calib::kPoints; ++i)
        for (int chan = 1; chan <= calib::kChannels; ++chan) {
            if (!(mask & (1u << (chan - 1))))
                continue;
            if (stopAsked())
                return kStoppedStep;
            const double v = calibr_in[chan - 1][0][i];
            double amperes = 0.0;
            uint16_t code = 0;
            const Step step = measurePoint(vi, chan, v, v > 0 ? 9.9 : -9.9, true, &amperes, &code);
            if (!step.ok)
                return step;
            progress.set(++done);
            const double mA = 1000.0 * amperes;
            takePoint(chan, 0, i, v, mA, std::fabs(mA - v) < 1.0, -mA, code);
        }
    msgpHide();
    return {true, VI_SUCCESS};
}

Step calibrateVoltage(ViSession vi, unsigned mask, ui::ProgressScope &progress, int &done)
{
    msgpDisplay(kWait);
    progress.rename("Калибровка по напряжению");
    configMultimeter(kFunctionVoltage);
    ViStatus st = measSetURange(kWideRange);
    if (st < 0)
        return meterFailed(st);
    double lastRange = kNoRange;
    for (int r = 1; r < calib::kRanges; ++r)
        for (int i = 0; i < calib::kPoints; ++i) {
            const bool small = r == 1 && (i == 1 || i == 2);
            const double range = small ? kNarrowRange : kWideRange;
            if (range != lastRange) {
                st = measSetURange(range);
                if (st < 0)
                    return meterFailed(st);
                lastRange = range;
            }
            for (int chan = 1; chan <= calib::kChannels; ++chan) {
                if (!(mask & (1u << (chan - 1))))
                    continue;
                if (stopAsked())
                    return kStoppedStep;
                const double v = calibr_in[chan - 1][r][i];
                double volts = 0.0;
                uint16_t code = 0;
                const Step step = measurePoint(vi, chan, v > 0 ? 1.0 : -1.0, v, false, &volts, &code);
                if (!step.ok)
                    return step;
                progress.set(++done);
                // A zero nominal gives a non-finite ratio and is never taken.
                takePoint(chan, r, i, v, volts, std::fabs((volts - v) / v) < 1.0, volts, code);
            }
        }
    return {true, VI_SUCCESS};
}

// Outputs off, the record as before the run, and the operator told.
int stoppedEnd(ViSession vi, CalibrationRun &run)
{
    run.restore();
    endOutputs(vi);
    calib::showMessage(kStopped);
    return -1;
}

// A failure part way leaves points of an unfinished calibration: the run is
// taken back as a stopped one, so that no flash write can store half of it.
// The status line keeps what failed; the pop-up says that nothing changed.
int failedEnd(ViSession vi, CalibrationRun &run, const Step &step)
{
    run.restore();
    failureEnd(vi, step.status);
    ui::MessagePopup(kTitle, kFailed + step.failure + kNothingChanged);
    return step.status;
}

// A reading cut short because the program is asked to end is a stop.
int ended(ViSession vi, CalibrationRun &run, const Step &step)
{
    return step.stopped || ui::StopRequested() ? stoppedEnd(vi, run) : failedEnd(vi, run, step);
}

// A certificate shows the module as found before it is adjusted; a lab that
// keeps a settings file is asked before adjusting a quantity not yet verified.
bool mayAdjustWithoutAsFound()
{
    if (!feed::labSettings().present)
        return true;
    const bool current = feed::asFoundRecorded(results::Quantity::Current);
    const bool voltage = feed::asFoundRecorded(results::Quantity::Voltage);
    if (current && voltage)
        return true;
    const std::string which = !current && !voltage ? "Поверка по току и по напряжению"
        : !current                                 ? "Поверка по току"
                                                   : "Поверка по напряжению";
    return ui::ConfirmPopup(kAsFoundTitle, which + kAsFoundNotRecorded) == 1;
}

} // namespace

int calibrate(ViSession vi)
{
    if (channelMask() != 0 && !mayAdjustWithoutAsFound())
        return 0;
    CalibrationRun run;
    skipped.clear();
    const ViStatus reset = tarvodrv_reset(vi);
    if (reset != 0) {
        calib::showDriverMessage("tarvodrv_reset ", reset);
        // Nothing of this run is on yet: the outputs are as they were.
        if (reset < 0) {
            msgpHide();
            return reset;
        }
    }
    const unsigned mask = channelMask();
    if (mask == 0) {
        msgpHide();
        return reset;
    }

    const bool withCurrent = ui::ConfirmPopup(kTitle, kCurrentCable) != 0;
    // One progress for the whole run; the cable question between the phases
    // is the operator's time, not the run's.
    const int measurementsPerRange = calib::kPoints * std::popcount(mask);
    ui::ProgressScope progress(hMP, withCurrent ? "Калибровка по току" : "Калибровка по напряжению", "измерений",
                               (withCurrent ? measurementsPerRange : 0) + (calib::kRanges - 1) * measurementsPerRange);
    int done = 0;
    if (withCurrent) {
        const Step step = calibrateCurrent(vi, mask, progress, done);
        if (!step.ok)
            return ended(vi, run, step);
    }
    bool voltageCable = false;
    {
        const ui::ProgressScope::Hold hold(progress);
        voltageCable = ui::ConfirmPopup(kTitle, kVoltageCable) != 0;
    }
    if (!voltageCable) {
        // The operator's choice: the current phase is complete and stays.
        run.keep();
        endOutputs(vi);
        reportSkipped();
        return -1;
    }
    const Step step = calibrateVoltage(vi, mask, progress, done);
    if (!step.ok)
        return ended(vi, run, step);

    run.keep();
    endOutputs(vi);
    reportSkipped();
    return 0;
}

int stopCalibr(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::RequestStop();
    return 0;
}

int autoCalibrCB(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    calibrate(shellState.vi);
    return 0;
}

void autoCalibr(int, int, void *, int) { calibrate(shellState.vi); }

int auto_cal_but(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    const int all = boxOn(CP_C_ALL) ? 1 : 0;
    for (int control : kChannelBoxes)
        ui::SetCtrlVal(hCP, control, all);
    return 0;
}

int auto_cal_once(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    for (int control : kChannelBoxes)
        if (!boxOn(control)) {
            ui::SetCtrlVal(hCP, CP_C_ALL, 0);
            return 0;
        }
    ui::SetCtrlVal(hCP, CP_C_ALL, 1);
    return 0;
}
