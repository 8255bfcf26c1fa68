// Readings, ranges and per-function configuration on whichever multimeter is open.
#include "panel/gauge/gauge.h"

#include <cmath>

#include "panel/gauge/dmm_families.h"
#include "platform/core/clock.h"

namespace {

constexpr double settleSeconds = 0.005;
constexpr double lowestResRange = 100.0;
constexpr double highestResRange = 1e8;

int measure(const DmmQuantity &quantity, double *result)
{
    Delay(settleSeconds);

    double scratch = 0.0;
    const DmmFamily *family = dmmFamilyFor(DmmOperation::read);
    return family ? family->read(quantity, result ? result : &scratch) : -1;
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

int measureI(double *result) { return measure(dmmCurrent, result); }

int measureU(double *result) { return measure(dmmVoltage, result); }

int measureR(double *result) { return measure(dmmResistance, result); }

ViStatus measSetURange(double u)
{
    const double range = voltageRange(u);
    const DmmFamily *family = dmmFamilyFor(DmmOperation::voltageRange);
    const ViStatus status = family ? family->voltageRange(range) : dmmStatus;
    // The 3458A stays on autorange; every other kind takes the fixed range,
    // and the uncertainty is worked on it only once the meter took it.
    if (!viHP3458 && hasMultimeter())
        multimeterState.setting.voltage = {false, range, status >= 0};
    return status;
}

ViStatus measSetResRange(double r)
{
    const double range = resistanceRange(r);
    const DmmFamily *family = dmmFamilyFor(DmmOperation::resistanceRange);
    return family ? family->resistanceRange(range) : dmmStatus;
}

// The statuses are not looked at: a failure shows at the next reading.
void configMultimeter(int function)
{
    const DmmFamily *family = dmmFamilyFor(DmmOperation::configure);
    if (!family)
        return;
    multimeterState.setting.voltage = {false, 10.0};
    multimeterState.setting.current = {false, 0.01};
    family->configure(static_cast<ViInt16>(function));
}
