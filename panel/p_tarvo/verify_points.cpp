// Verification points and limits: built-in values, replaced at start-up from
// the points file when it can be read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>

#include "panel/p_tarvo/verification.h"
#include "panel/p_tarvo/verify_internal.h"
#include "platform/core/ini.h"

// Filled at program start (resetVerificationState, then LoadPoints).
int points_I = 0;
double point_I[256];
int points_U = 0;
double point_U[256];
double MaxDeltaU_2 = 0.0;
double MaxDeltaU_10 = 0.0;
double MaxDeltaI = 0.0;

namespace {

constexpr int maxPoints = 256;

constexpr double builtInCurrentPoints[] = {10.0, 1.0, 0.1, 0.02, -10.0, -1.0, -0.1, -0.02};
constexpr double builtInVoltagePoints[] = {10.0, 7.0,  3.0,  2.99,  0.1,  0.01,
                                           -10.0, -7.0, -3.0, -2.99, -0.1, -0.01};
constexpr double builtInLimitU2 = 0.002;
constexpr double builtInLimitU10 = 0.002;
constexpr double builtInLimitI = 0.02;

template <std::size_t N>
void restoreList(const double (&builtIn)[N], double *points, int *count)
{
    std::copy(std::begin(builtIn), std::end(builtIn), points);
    *count = static_cast<int>(N);
}

void readLimit(const tv::IniFile &ini, const char *item, double *limit)
{
    double value = 0.0;
    if (ini.getDouble("MAXDELTA", item, &value) > 0 && std::isfinite(value))
        *limit = value;
}

// The list ends at the first item that is missing or not a finite number.
void readList(const tv::IniFile &ini, const char *section, double *points, int *count)
{
    *count = 0;
    while (*count < maxPoints) {
        char item[16];
        std::snprintf(item, sizeof item, "p%d", *count);
        double value = 0.0;
        if (ini.getDouble(section, item, &value) <= 0 || !std::isfinite(value))
            break;
        points[(*count)++] = value;
    }
}

} // namespace

void LoadPoints(const char *path)
{
    if (path == nullptr || *path == '\0')
        return;
    std::optional<tv::IniFile> ini = tv::IniFile::read(path);
    if (!ini)
        return;
    readLimit(*ini, "dU2", &MaxDeltaU_2);
    readLimit(*ini, "dU10", &MaxDeltaU_10);
    readLimit(*ini, "dI", &MaxDeltaI);
    readList(*ini, "I", point_I, &points_I);
    readList(*ini, "U", point_U, &points_U);
}

namespace verify {

void restoreBuiltInPoints()
{
    restoreList(builtInCurrentPoints, point_I, &points_I);
    restoreList(builtInVoltagePoints, point_U, &points_U);
    MaxDeltaU_2 = builtInLimitU2;
    MaxDeltaU_10 = builtInLimitU10;
    MaxDeltaI = builtInLimitI;
}

double limitFor(int voltageMode, double setValue)
{
    if (!voltageMode)
        return MaxDeltaI;
    return std::fabs(setValue) >= 2.01 ? MaxDeltaU_10 : MaxDeltaU_2;
}

bool outOfTolerance(double error, double limit)
{
    // Written so that a reading that is not a number never passes.
    return !(std::fabs(error) <= limit + std::fabs(limit) * 1e-9);
}

} // namespace verify
