// How the report's tables print a result: the uncertainty with two
// significant figures, a value to the uncertainty's last digit, and never so
// few digits that a value over its limit reads as equal to it.
#pragma once

#include <optional>
#include <string>

namespace report {

// Decimals of value to the nearest 10^-decimals, fewer than none rounding to
// tens, hundreds...; a value that shows as zero has no sign.
std::string fixed(double value, int decimals);

// The decimals that show u with two significant figures (463.2: -1, "460").
int twoFigures(double u);
// Value rounded to u's last digit where u is known, finite and above zero;
// else as decimals says.
int decimalsFor(std::optional<double> u, int decimals);

// From decimals on, the first that puts value printed on the same side of
// limit printed with limitDecimals as the values themselves are (over it, or
// not), and no more than most: a result's crossing of its limit is never
// hidden by rounding.
int decimalsTelling(double value, double limit, int decimals, int limitDecimals, int most);

} // namespace report
