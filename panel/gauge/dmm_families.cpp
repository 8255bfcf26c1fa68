#include "panel/gauge/dmm_families.h"

#include <array>
#include <cstddef>
#include <span>

#include "panel/gauge/dmm_steps.h"

const DmmQuantity dmmCurrent{hpe1412_FUNC_CURR_DC, hp3458a_CONF_CURR_DC, voltra_CONF_CURR_DC, MVOLTRIX_CONF_CURR_DC,
                             "p_voltrix_read_Q(viDMM1, &count, result)"};
const DmmQuantity dmmVoltage{hpe1412_FUNC_VOLT_DC, hp3458a_CONF_VOLT_DC, voltra_CONF_VOLT_DC, MVOLTRIX_CONF_VOLT_DC,
                             "p_voltrix_read_Q (viDMM1, &count, result)"};
const DmmQuantity dmmResistance{hpe1412_CONF_FRES, hp3458a_CONF_FRES, voltra_CONF_FRES, MVOLTRIX_CONF_FRES,
                                "p_voltrix_read_Q (viDMM1, &count, result)"};

namespace {

constexpr ViInt32 fetchTimeout = 10000;
constexpr ViInt16 fixedRange = 0;

const DmmFamily hpe1412{
    &MultimeterState::viHP1412,
    [](const DmmQuantity &q, double *reading) {
        ViInt32 count = 0;
        return runDmmSteps({
            {"p_hpe1412_func (viHP1412, code)", [&] { return p_hpe1412_func(viHP1412, q.hpe1412); }},
            {"p_hpe1412_trigCoun (viHP1412, 1)", [] { return p_hpe1412_trigCoun(viHP1412, 1); }},
            {"p_hpe1412_initImm (viHP1412)", [] { return p_hpe1412_initImm(viHP1412); }},
            {"p_hpe1412_timedFetch_Q (viHP1412, 10000, result, &count)",
             [&] { return p_hpe1412_timedFetch_Q(viHP1412, fetchTimeout, reading, &count); }},
        });
    },
    [](double range) {
        return runDmmSteps({{"p_hpe1412_voltDcRang (viHP1412, 0, range)",
                             [=] { return p_hpe1412_voltDcRang(viHP1412, fixedRange, range); }}});
    },
    [](double range) {
        return runDmmSteps({{"p_hpe1412_resRang (viHP1412, 0, range)",
                             [=] { return p_hpe1412_resRang(viHP1412, fixedRange, range); }}});
    },
    nullptr,
    &p_hpe1412_error_message,
};

// Stays on autorange for voltage.
const DmmFamily hp3458a{
    &MultimeterState::viHP3458,
    [](const DmmQuantity &q, double *reading) {
        return runDmmSteps({{"p_hp3458a_measure_Q (viHP3458, code, result)",
                             [&] { return p_hp3458a_measure_Q(viHP3458, q.hp3458a, reading); }}});
    },
    nullptr,
    [](double range) {
        p_hp3458a_resRang(viHP3458, fixedRange, range);
        return dmmStatus;
    },
    nullptr,
    &p_hp3458a_error_message,
};

const DmmFamily voltra{
    &MultimeterState::viDMM,
    [](const DmmQuantity &q, double *reading) {
        return runDmmSteps({{"p_voltra_measure_Q (viDMM, code, result)",
                             [&] { return p_voltra_measure_Q(viDMM, q.voltra, reading); }}});
    },
    [](double range) {
        return runDmmSteps(
            {{"p_voltra_voltDcRang (viDMM, 0, range)", [=] { return p_voltra_voltDcRang(viDMM, fixedRange, range); }}});
    },
    [](double range) {
        return runDmmSteps(
            {{"p_voltra_resRang (viDMM, 0, range)", [=] { return p_voltra_resRang(viDMM, fixedRange, range); }}});
    },
    nullptr,
    &p_voltra_error_message,
};

const DmmFamily voltrix{
    &MultimeterState::viDMM1,
    [](const DmmQuantity &q, double *reading) {
        ViInt32 count = 0;
        return runDmmSteps({{q.voltrixLabel, [&] { return p_voltrix_read_Q(viDMM1, &count, reading); }}});
    },
    [](double range) {
        p_voltrix_voltDcRang(viDMM1, fixedRange, range);
        return dmmStatus;
    },
    [](double range) {
        p_voltrix_resRang(viDMM1, fixedRange, range);
        return dmmStatus;
    },
    [](ViInt16 code) {
        double discarded = 0.0;
        p_voltrix_measure_Q(viDMM1, code, &discarded);
        p_voltrix_voltDcRang(viDMM1, 0, 10.0);
        p_voltrix_voltDcNplc(viDMM1, 100.0);
        p_voltrix_currDcRang(viDMM1, 0, 0.01);
        p_voltrix_currDcNplc(viDMM1, 100.0);
        p_voltrix_configure(viDMM1, code);
        p_voltrix_trigCoun(viDMM1, 1);
        p_voltrix_trigDel(viDMM1, 0, 0.0);
        p_voltrix_trigSour(viDMM1, 0, 0);
    },
    &p_voltrix_error_message,
};

const DmmFamily mvoltrix{
    &MultimeterState::viM_DMM1,
    [](const DmmQuantity &q, double *reading) {
        return runDmmSteps({{"p_mvoltrix_measure_Q (viM_DMM1, code, result)",
                             [&] { return p_mvoltrix_measure_Q(viM_DMM1, q.mvoltrix, reading); }}});
    },
    [](double range) {
        return runDmmSteps({{"p_mvoltrix_voltDcRang (viM_DMM1, 0, range)",
                             [=] { return p_mvoltrix_voltDcRang(viM_DMM1, fixedRange, range); }}});
    },
    [](double range) {
        return runDmmSteps({{"p_mvoltrix_resRang (viM_DMM1, 0, range)",
                             [=] { return p_mvoltrix_resRang(viM_DMM1, fixedRange, range); }}});
    },
    [](ViInt16 code) {
        double discarded = 0.0;
        p_mvoltrix_measure_Q(viM_DMM1, code, &discarded);
        p_mvoltrix_voltDcRang(viM_DMM1, 0, 10.0);
        p_mvoltrix_voltDcNplc(viM_DMM1, 100.0);
        p_mvoltrix_currDcRang(viM_DMM1, 0, 0.01);
        p_mvoltrix_currDcNplc(viM_DMM1, 100.0);
        p_mvoltrix_configure(viM_DMM1, code);
        p_mvoltrix_trigCoun(viM_DMM1, 1);
        p_mvoltrix_trigDel(viM_DMM1, 0, 0.0);
        p_mvoltrix_trigSour(viM_DMM1, 0, 0);
    },
    &p_mvoltrix_error_message,
};

// Each operation's order, as the panel file's program tried the families; a
// family left out never carries out that operation.
const DmmFamily *const readOrder[] = {&hpe1412, &hp3458a, &voltra, &voltrix, &mvoltrix};
const DmmFamily *const voltageRangeOrder[] = {&hpe1412, &voltrix, &voltra, &mvoltrix};
const DmmFamily *const resistanceRangeOrder[] = {&hpe1412, &hp3458a, &voltrix, &voltra, &mvoltrix};
const DmmFamily *const configureOrder[] = {&voltrix, &mvoltrix};
const DmmFamily *const errorMessageOrder[] = {&hpe1412, &hp3458a, &voltra, &voltrix, &mvoltrix};

// By DmmOperation.
const std::array<std::span<const DmmFamily *const>, 5> orders{
    readOrder, voltageRangeOrder, resistanceRangeOrder, configureOrder, errorMessageOrder,
};

} // namespace

const DmmFamily *dmmFamilyFor(DmmOperation operation)
{
    for (const DmmFamily *family : orders.at(static_cast<std::size_t>(operation)))
        if (multimeterState.*(family->session))
            return family;
    return nullptr;
}
