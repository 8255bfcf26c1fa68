// The report's text as the HTML a text document lays out; charts are named
// images ("chart:N") that the caller draws.
#pragma once

#include <string>
#include <vector>

#include "panel/history/history.h"
#include "panel/results/chart.h"
#include "panel/results/journal.h"

namespace report {

// One image of the report: one chart, or two side by side, each under its title.
using Picture = std::vector<results::Chart>;

// The content width of a page in the document's pixels; images span it.
constexpr int pageWidth = 690;
constexpr int pageHeight = 1030;

struct Layout {
    std::string html;
    std::vector<Picture> pictures; // image "chart:N" is pictures[N]
};

// Series compared before and after a calibration, one pair per quantity.
struct Comparison {
    const results::Series *asFound = nullptr;
    const results::Series *asLeft = nullptr;
};
std::vector<Comparison> comparisons(const results::Job &job);

// number: the report's own; createdOn: the date and time it is written;
// since: the module's drift since its previous calibration, null for no such section.
Layout layOut(const results::Job &job, const std::string &number, const std::string &createdOn,
              const history::SinceLast *since = nullptr);

} // namespace report
