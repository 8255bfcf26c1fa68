// The automatic verification run: every point of one quantity on channels 1
// to 16, read by the multimeter and entered like a manual result.
#include <cmath>
#include <cstdio>
#include <string>

#include "panel/feed/feed.h"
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
#include "platform/core/clock.h"
#include "platform/core/number_text.h"
#include "platform/ui/ui.h"

namespace {

constexpr int channelCount = 16;
constexpr double settleSeconds = 0.05;

struct Series {
    int voltageMode;
    const double *points;
    int count;
    double leadInSeconds;
    int meterFunction;
    const char *cableQuestion;
    const char *faultLine;
    const char *faultPopup;
    const char *passLine;
    const char *passPopup;
    const char *stoppedLine; // channel and set value of the first step not carried out
};

const Series voltageSeries = {
    1,
    point_U,
    0,
    0.05,
    5,
    "Подключите кабель для измерения напряжения",
    "При выполнении поверки по напряжению были обнаружены несоответствия норме.\n",
    "При выполнении поверки по напряжению\nбыли обнаружены несоответствия норме.",
    " Поверка напряжения завершена, неисправностей не обнаружено.\n",
    "Поверка напряжения завершена,\nнеисправностей не обнаружено.",
    "Поверка напряжения остановлена на канале %d при заданном %s В; серия не завершена.\n",
};

const Series currentSeries = {
    0,
    point_I,
    0,
    2.0,
    7,
    "Подключите кабель для измерения тока",
    "При выполнении поверки по току были обнаружены несоответствия норме.\n",
    "При выполнении поверки по току\nбыли обнаружены несоответствия норме.",
    " Поверка тока завершена, неисправностей не обнаружено.\n",
    "Поверка тока завершена,\nнеисправностей не обнаружено.",
    "Поверка тока остановлена на канале %d при заданном %s мА; серия не завершена.\n",
};

// Where an automatic series was stopped: the first step it did not
// carry out. Not stopped when the series ran to its end. (How the series
// ended is kept in the results journal, as results::SeriesEnd.)
struct SeriesStop {
    bool stopped = false;
    int channel = 0;
    double setValue = 0.0;
};

std::string pointText(const Series &series, double point)
{
    return tv::fixedText(point, 4) + (series.voltageMode ? " В" : " мА");
}

// U_Z must hold the very value the module gets, or the recorded set value
// would not be the one applied.
bool showsFaithfully(double point)
{
    ui::SetCtrlVal(hPP, PP_U_Z, point);
    double shown = 0.0;
    return ui::GetCtrlVal(hPP, PP_U_Z, &shown) >= 0 && shown == point;
}

std::string meterFailure(int result)
{
    std::string text = dmmStatusText(result);
    if (text.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "код 0x%08X", static_cast<unsigned>(result));
        text = code;
    }
    return text;
}

// The multimeter's status, negative when no reading was taken.
int takeReading(const Series &series, double *reading)
{
    if (series.voltageMode)
        return measureU(reading);
    double amperes = 0.0;
    int result = measureI(&amperes);
    if (result >= 0)
        *reading = amperes * 1000.0;
    return result;
}

void notSet(const Series &series, int channel, double point, const std::string &why)
{
    verify::enterNoResult(series.voltageMode, channel, point, verify::NoResult::notSet, why);
}

// The module refusing a step leaves the rest of the point's channels untried.
enum class StepEnd { next, pointRefused };

StepEnd refused(const Series &series, int channel, double point, ViStatus result)
{
    notSet(series, channel, point, "модуль: " + driverText(result));
    return StepEnd::pointRefused;
}

// Each settle time runs from the driver call it follows, so what the step
// shows meanwhile takes none of the time on top. stepsDone: of the series,
// before this step.
StepEnd runStep(ViSession vi, const Series &series, int channel, double point, int stepsDone)
{
    ui::SetCtrlVal(hPP, PP_CHAN, static_cast<unsigned>(channel));
    ui::SetCtrlVal(hPP, PP_U_Z, point);

    ViStatus result = verify::configureChannel(vi, series.voltageMode, channel, point);
    if (result < 0)
        return refused(series, channel, point, result);
    const tv::Deadline configured(settleSeconds);
    ui::SetProgress(stepsDone);
    configured.wait();
    if (channel != chanOn)
        setChan(hPP, PP_CHAN, ui::EVENT_COMMIT, nullptr, 0, 0);
    if ((result = tarvodrv_switch(vi, 0, 0)) < 0)
        return refused(series, channel, point, result);
    Delay(settleSeconds);
    if ((result = tarvodrv_switch(vi, static_cast<ViInt16>(channel), 1)) < 0)
        return refused(series, channel, point, result);
    if (series.voltageMode)
        Delay(settleSeconds);

    double reading = 0.0;
    int measured = takeReading(series, &reading);
    if (measured < 0) {
        verify::enterNoResult(series.voltageMode, channel, point, verify::NoResult::notMeasured,
                              meterFailure(measured));
        return StepEnd::next;
    }
    // A driver that lets a NaN or an infinity through has given no reading.
    if (!std::isfinite(reading)) {
        verify::enterNoResult(series.voltageMode, channel, point, verify::NoResult::notMeasured,
                              "отсчёт мультиметра не является конечным числом");
        return StepEnd::next;
    }
    ui::SetCtrlVal(hPP, PP_U_I, reading);
    verify::enterResult(series.voltageMode, channel, point, reading);
    return StepEnd::next;
}

void pointNotSet(const Series &series, double point, int fromChannel, const std::string &why)
{
    for (int channel = fromChannel; channel <= channelCount; ++channel)
        notSet(series, channel, point, why);
}

SeriesStop runSeries(ViSession vi, const Series &series, verify::VerificationRun &run)
{
    ui::ProgressScope progress(hMP, series.voltageMode ? "Поверка напряжения" : "Поверка тока", "шагов",
                               series.count * channelCount);
    for (int p = 0; p < series.count; ++p) {
        double point = series.points[p];
        if (!showsFaithfully(point)) {
            verify::showStatus("Точка " + pointText(series, point) +
                               " вне диапазона поля «заданное» (-10…10), не поверена");
            pointNotSet(series, point, 1, "вне диапазона поля «заданное» -10...10");
            continue;
        }
        // A point read on a range the meter refused would be read on a range
        // nobody knows.
        if (series.voltageMode)
            if (const ViStatus st = measSetURange(point); st < 0) {
                const std::string reason = dmmStatusText(st);
                const std::string why = "мультиметр не принял предел измерения" + (reason.empty() ? "" : ": " + reason);
                verify::showStatus("Точка " + pointText(series, point) + ": " + why + ", не поверена");
                pointNotSet(series, point, 1, why);
                continue;
            }
        for (int channel = 1; channel <= channelCount; ++channel) {
            if (run.stopAsked()) {
                feed::seriesEnds(results::SeriesEnd::Stopped,
                                 "точка " + pointText(series, point) + ", канал " + std::to_string(channel));
                return {.stopped = true, .channel = channel, .setValue = point};
            }
            if (runStep(vi, series, channel, point, p * channelCount + channel - 1) == StepEnd::pointRefused) {
                pointNotSet(series, point, channel + 1,
                            "точка пропущена после отказа модуля на канале " + std::to_string(channel));
                break;
            }
        }
    }
    progress.set(series.count * channelCount);
    return {};
}

void closeSeries(const Series &series, const SeriesStop &stop)
{
    if (stop.stopped) {
        WriteLOG(logFile, series.stoppedLine, stop.channel, tv::fixedText(stop.setValue, 4).c_str());
        return;
    }
    // "No faults found" only for a series that entered every step of its list.
    const results::Series *entered = results::journal().openSeries();
    const int steps = entered ? static_cast<int>(entered->rows.size()) : 0;
    const int planned = series.count * channelCount;
    feed::seriesEnds(results::SeriesEnd::Complete);
    if (fault_pov) {
        fault_pov = 0;
        WriteLOG(logFile, "%s", series.faultLine);
        ui::MessagePopup("ТАРВО", series.faultPopup);
    } else if (planned == 0 || steps < planned) {
        const std::string what = series.voltageMode ? "напряжения" : "тока";
        const std::string done = "выполнено шагов " + std::to_string(steps) + " из " + std::to_string(planned) + ".";
        WriteLOG(logFile, "Поверка %s завершена не полностью: %s\n", what.c_str(), done.c_str());
        ui::MessagePopup("ТАРВО", "Поверка " + what + " завершена не полностью:\n" + done);
    } else {
        WriteLOG(logFile, "%s", series.passLine);
        ui::MessagePopup("ТАРВО", series.passPopup);
    }
}

} // namespace

namespace verify {

void runAutomatic(ViSession vi)
{
    if (!vi || !hasMultimeter()) {
        showStatus(vi ? "Автоповерка невозможна: не выбран мультиметр."
                      : "Автоповерка невозможна: модуль ТАРВО не открыт.");
        return;
    }
    const int mode = pageMode();
    Series series = mode ? voltageSeries : currentSeries;
    series.count = mode ? points_U : points_I;
    // Nothing to measure: no run, rather than a run that "finds no faults".
    if (series.count <= 0) {
        const std::string what = mode ? "напряжения" : "тока";
        const std::string why = emptyListText(mode);
        ui::MessagePopup("Автоповерка",
                         "Автоповерка " + what + " не начата: список точек " + what + " пуст." +
                             (why.empty() ? "" : "\n" + why));
        return;
    }
    // Asked before the run takes the panels: the operator types into its own.
    askWorkConditions();
    VerificationRun run;
    if (ui::YesNoPopup("Переключение кабеля", series.cableQuestion) != 1)
        return;
    if (!series.voltageMode)
        ui::SetCtrlVal(hPP, PP_R, 1000);
    showMode();
    faultQuestionsResume();
    feed::seriesBegins(series.voltageMode, true, series.count * channelCount);
    Delay(series.leadInSeconds);
    configMultimeter(series.meterFunction);
    closeSeries(series, runSeries(vi, series, run));
}

} // namespace verify
