/*
 * Turns numbers into decimal text and picks how many decimals to print. The pickers print a
 * candidate with fixed(), read it back and compare, because rounding can add a digit or hide a
 * difference. Negative decimals mean rounding to tens, hundreds and so on.
 */
#include "panel/report/report_numbers.h"

#include <algorithm>
#include <cmath>

#include "platform/core/number_text.h"

namespace report {

std::string fixed(double value, int decimals)
{
    std::string text;
    if (decimals >= 0) {
        text = tv::fixedText(value, decimals);
    } else {
        // For decimals -1 the step is 10: 463.2 becomes 46 steps, printed "460".
        const double step = std::pow(10.0, -decimals);
        text = tv::fixedText(std::round(value / step) * step, 0);
    }
    // A value of -0.004 at two decimals prints "-0.00" and loses its sign here.
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

int twoFigures(double u)
{
    if (!(u > 0.0) || !std::isfinite(u))
        return 0;
    int decimals = 1 - static_cast<int>(std::floor(std::log10(u)));
    // 9.96 rounds to 10: two figures are "10", not "10.0".
    const std::optional<double> shown = tv::readNumber(fixed(u, decimals));
    if (shown && *shown >= std::pow(10.0, 2 - decimals))
        --decimals;
    return decimals;
}

int decimalsFor(std::optional<double> u, int decimals)
{
    if (!u || !(*u > 0.0) || !std::isfinite(*u))
        return decimals;
    return twoFigures(*u);
}

int decimalsTelling(double value, double limit, int decimals, int limitDecimals, int most)
{
    if (!std::isfinite(value) || !std::isfinite(limit))
        return decimals;
    const bool over = std::fabs(value) > limit;
    const std::optional<double> shownLimit = tv::readNumber(fixed(limit, limitDecimals));
    // With 0.1004 against a limit printed 0.100, three decimals read as equal, so the loop goes on
    // to four.
    for (; decimals < most; ++decimals) {
        const std::optional<double> shown = tv::readNumber(fixed(std::fabs(value), decimals));
        if (!shown || !shownLimit || (*shown > *shownLimit) == over)
            break;
    }
    return decimals;
}

} // namespace report
