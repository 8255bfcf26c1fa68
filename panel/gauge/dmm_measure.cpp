// Readings, ranges and per-function configuration on whichever multimeter is open.
#include "panel/gauge/gauge.h"

#include <cmath>

#include "panel/gauge/dmm_steps.h"
#include "platform/core/clock.h"

namespace {

constexpr double settleSeconds = 0.005;
constexpr ViInt32 fetchTimeout = 10000;
constexpr ViInt16 fixedRange = 0;
constexpr double lowestResRange = 100.0;
constexpr double highestResRange = 1e8;

// Function code of one quantity in each driver's own numbering.
struct Quantity {
    ViInt16 hpe1412;
    ViInt16 hp3458a;
    ViInt16 voltra;
    ViInt16 mvoltrix;
    const char *voltrixLabel;
};

constexpr Quantity current{hpe1412_FUNC_CURR_DC, hp3458a_CONF_CURR_DC, voltra_CONF_CURR_DC, MVOLTRIX_CONF_CURR_DC,
                           "p_voltrix_read_Q(viDMM1, &count, result)"};
constexpr Quantity voltage{hpe1412_FUNC_VOLT_DC, hp3458a_CONF_VOLT_DC, voltra_CONF_VOLT_DC, MVOLTRIX_CONF_VOLT_DC,
                           "p_voltrix_read_Q (viDMM1, &count, result)"};
constexpr Quantity resistance{hpe1412_CONF_FRES, hp3458a_CONF_FRES, voltra_CONF_FRES, MVOLTRIX_CONF_FRES,
                              "p_voltrix_read_Q (viDMM1, &count, result)"};

int measure(const Quantity &q, double *result)
{
    Delay(settleSeconds);

    double scratch = 0.0;
    double *reading = result ? result : &scratch;
    ViInt32 count = 0;
    if (viHP1412)
        return runDmmSteps({
            {"p_hpe1412_func (viHP1412, code)", [&] { return p_hpe1412_func(viHP1412, q.hpe1412); }},
            {"p_hpe1412_trigCoun (viHP1412, 1)", [] { return p_hpe1412_trigCoun(viHP1412, 1); }},
            {"p_hpe1412_initImm (viHP1412)", [] { return p_hpe1412_initImm(viHP1412); }},
            {"p_hpe1412_timedFetch_Q (viHP1412, 10000, result, &count)",
             [&] { return p_hpe1412_timedFetch_Q(viHP1412, fetchTimeout, reading, &count); }},
        });
    if (viHP3458)
        return runDmmSteps({{"p_hp3458a_measure_Q (viHP3458, code, result)",
                             [&] { return p_hp3458a_measure_Q(viHP3458, q.hp3458a, reading); }}});
    if (viDMM)
        return runDmmSteps({{"p_voltra_measure_Q (viDMM, code, result)",
                             [&] { return p_voltra_measure_Q(viDMM, q.voltra, reading); }}});
    // The voltrix reads the function configMultimeter set last.
    if (viDMM1)
        return runDmmSteps({{q.voltrixLabel, [&] { return p_voltrix_read_Q(viDMM1, &count, reading); }}});
    if (viM_DMM1)
        return runDmmSteps({{"p_mvoltrix_measure_Q (viM_DMM1, code, result)",
                             [&] { return p_mvoltrix_measure_Q(viM_DMM1, q.mvoltrix, reading); }}});
    return -1;
}

double voltageRange(double u)
{
    const double magnitude = std::fabs(u);
    if (magnitude <= 0.1)
        return 0.1;
    if (magnitude <= 1.0)
        return 1.0;
    return 10.0;
}

// The smallest power of ten above 0.95 r, within 100 .. 1e8. Stepping through
// exact powers avoids log10 landing just beside an integer.
double resistanceRange(double r)
{
    const double wanted = 0.95 * r;
    double range = lowestResRange;
    if (wanted <= range)
        return range;
    while (range <= wanted && range < highestResRange)
        range *= 10.0;
    return range;
}

} // namespace

int measureI(double *result) { return measure(current, result); }

int measureU(double *result) { return measure(voltage, result); }

int measureR(double *result) { return measure(resistance, result); }

ViStatus measSetURange(double u)
{
    const double range = voltageRange(u);
    // The 3458A stays on autorange; every other kind takes the fixed range.
    if (!viHP3458 && hasMultimeter())
        multimeterState.setting.voltage = {false, range};
    if (viHP1412)
        return runDmmSteps({{"p_hpe1412_voltDcRang (viHP1412, 0, range)",
                             [=] { return p_hpe1412_voltDcRang(viHP1412, fixedRange, range); }}});
    if (viDMM1) {
        p_voltrix_voltDcRang(viDMM1, fixedRange, range);
        return dmmStatus;
    }
    if (viDMM)
        return runDmmSteps(
            {{"p_voltra_voltDcRang (viDMM, 0, range)", [=] { return p_voltra_voltDcRang(viDMM, fixedRange, range); }}});
    if (viM_DMM1)
        return runDmmSteps({{"p_mvoltrix_voltDcRang (viM_DMM1, 0, range)",
                             [=] { return p_mvoltrix_voltDcRang(viM_DMM1, fixedRange, range); }}});
    return dmmStatus;
}

ViStatus measSetResRange(double r)
{
    const double range = resistanceRange(r);
    if (viHP1412)
        return runDmmSteps({{"p_hpe1412_resRang (viHP1412, 0, range)",
                             [=] { return p_hpe1412_resRang(viHP1412, fixedRange, range); }}});
    if (viHP3458) {
        p_hp3458a_resRang(viHP3458, fixedRange, range);
        return dmmStatus;
    }
    if (viDMM1) {
        p_voltrix_resRang(viDMM1, fixedRange, range);
        return dmmStatus;
    }
    if (viDMM)
        return runDmmSteps(
            {{"p_voltra_resRang (viDMM, 0, range)", [=] { return p_voltra_resRang(viDMM, fixedRange, range); }}});
    if (viM_DMM1)
        return runDmmSteps({{"p_mvoltrix_resRang (viM_DMM1, 0, range)",
                             [=] { return p_mvoltrix_resRang(viM_DMM1, fixedRange, range); }}});
    return dmmStatus;
}

void configMultimeter(int function)
{
    const auto code = static_cast<ViInt16>(function);
    double discarded = 0.0;
    if (viDMM1 || viM_DMM1) {
        multimeterState.setting.voltage = {false, 10.0};
        multimeterState.setting.current = {false, 0.01};
    }
    // The statuses are not looked at: a failure shows at the next reading.
    if (viDMM1) {
        p_voltrix_measure_Q(viDMM1, code, &discarded);
        p_voltrix_voltDcRang(viDMM1, 0, 10.0);
        p_voltrix_voltDcNplc(viDMM1, 100.0);
        p_voltrix_currDcRang(viDMM1, 0, 0.01);
        p_voltrix_currDcNplc(viDMM1, 100.0);
        p_voltrix_configure(viDMM1, code);
        p_voltrix_trigCoun(viDMM1, 1);
        p_voltrix_trigDel(viDMM1, 0, 0.0);
        p_voltrix_trigSour(viDMM1, 0, 0);
    } else if (viM_DMM1) {
        p_mvoltrix_measure_Q(viM_DMM1, code, &discarded);
        p_mvoltrix_voltDcRang(viM_DMM1, 0, 10.0);
        p_mvoltrix_voltDcNplc(viM_DMM1, 100.0);
        p_mvoltrix_currDcRang(viM_DMM1, 0, 0.01);
        p_mvoltrix_currDcNplc(viM_DMM1, 100.0);
        p_mvoltrix_configure(viM_DMM1, code);
        p_mvoltrix_trigCoun(viM_DMM1, 1);
        p_mvoltrix_trigDel(viM_DMM1, 0, 0.0);
        p_mvoltrix_trigSour(viM_DMM1, 0, 0);
    }
}
