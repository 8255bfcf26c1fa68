/*
 * Turns a module's drift since its previous job into HTML for the report. The entry point writes
 * an explanation first, then either one paragraph telling why there is nothing to compare, or a
 * part for each quantity's step. A step without drift ends in a sentence; one with drift ends in a
 * table whose unit is fixed once, from its smallest limit, while decimals are settled row by row.
 * Values stay unrounded until they are multiplied by the scale's factor for printing.
 */
#include "panel/report/report_history.h"

#include <cmath>
#include <cstdio>

#include "panel/history/drift.h"
#include "panel/report/report_certificate.h"
#include "panel/report/report_markup.h"
#include "panel/report/report_numbers.h"
#include "platform/core/instant_text.h"
#include "platform/core/number_text.h"

namespace report {

namespace {

using history::DriftPoint;
using history::DriftStep;
using results::Quantity;

// Takes plain text and escapes it, so markup passed in would be printed literally; the red cells
// below are therefore written out by hand.
std::string td(const std::string &text) { return "<td>" + escaped(text) + "</td>"; }
std::string th(const std::string &text, int percent)
{
    return "<th width=\"" + std::to_string(percent) + "%\">" + escaped(text) + "</th>";
}
std::string paragraph(const std::string &text) { return "<p>" + escaped(text) + "</p>"; }

std::string fixed4(double value) { return fixed(value, 4); }

std::string orDash(const std::string &text) { return text.empty() ? "—" : text; }

// "2026-12-15 08:14, стенд bench-2, отчёт TARVO-2026-0001"
std::string jobText(const history::JobEntry &job)
{
    return history::shortDate(job.startedOn) + ", стенд " + orDash(job.bench) + ", отчёт " + orDash(job.reportNumber);
}

// "прошло 340 дней"; of jobs less than a day apart, the hours.
std::string timeBetween(const DriftStep &step)
{
    const std::optional<long long> from = tv::instantSeconds(step.previous.startedOn),
                                   to = tv::instantSeconds(step.current.startedOn);
    // A time that can't be read, or a previous job dated later than this one, gives no interval
    // rather than a negative one. Equal times pass and read as 0 hours.
    if (!from || !to || *to < *from)
        return "время между работами неизвестно";
    const long long seconds = *to - *from;
    // Whole units, cut off rather than rounded: 86399 seconds are 23 hours, 86400 are 1 day and
    // 172799 are still 1 day.
    if (seconds < 86400)
        return "между работами менее суток: " +
            results::counted(static_cast<int>(seconds / 3600), "час", "часа", "часов");
    return "между работами " + results::counted(static_cast<int>(seconds / 86400), "день", "дня", "дней");
}

// One number of decimals for a row's three errors: the drift's U's last
// digit, with digits added until the drift shown is the difference of the
// two errors shown and tells its side of the limit.
int rowDecimals(const ErrorScale &scale, const DriftPoint &p)
{
    const double f = scale.factor;
    const int most = finestDecimals(scale, p.setValue);
    int decimals = decimalsFor(p.expanded ? std::optional<double>(*p.expanded * f) : std::nullopt, scale.decimals);
    decimals = decimalsTelling(p.drift * f, p.limit * f, decimals, scale.decimals, most);
    // Rounding three numbers separately can break the subtraction. Errors of 0.26 now and 0.14
    // before drift by 0.12: one decimal shows 0.3, 0.1 and 0.1, two decimals show 0.26, 0.14 and
    // 0.12, which agree. The loop ends at the finest decimals, agreeing or not.
    for (; decimals < most; ++decimals) {
        const auto shown = [&](double v) { return tv::readNumber(fixed(v * f, decimals)).value_or(0.0); };
        // Printed values differ by whole units of the last digit, so half a unit tells a true
        // mismatch from binary rounding noise.
        if (std::fabs(shown(p.thisFound) - shown(p.previousLeft) - shown(p.drift)) < std::pow(10.0, -decimals) / 2)
            break;
    }
    return decimals;
}

std::string stepTable(const DriftStep &step)
{
    // 0.0 stands for none found yet. Limits of zero or below are passed over; with no positive one
    // the scale is chosen from 0.0.
    double smallest = 0.0;
    for (const DriftPoint &p : step.points)
        if (p.limit > 0.0 && (smallest == 0.0 || p.limit < smallest))
            smallest = p.limit;
    const ErrorScale scale = errorScale(step.quantity, smallest);
    const std::string unit = step.quantity == Quantity::Voltage ? "В" : "мА";
    const std::string &small = scale.unit;
    std::string html = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><thead><tr>" +
        th("канал", 7) + th("заданное, " + unit, 11) + th("прежде «как оставлено», " + small, 14) +
        th("теперь «как найдено», " + small, 14) + th("дрейф, " + small, 11) + th("U дрейфа (k = 2), " + small, 12) +
        th("допуск, ± " + small, 11) + th("дрейф больше допуска", 20) + "</tr></thead>";
    for (const DriftPoint &p : step.points) {
        const int decimals = rowDecimals(scale, p);
        const auto shown = [&](double v) { return fixed(v * scale.factor, decimals); };
        // A drift larger than the limit is worth the reader's eye; it is no verdict.
        const bool over = std::abs(p.drift) > p.limit;
        // The comparison is strict and made on unrounded values: a drift equal to the limit stays
        // plain.
        const std::string drift =
            over ? "<td style=\"color:#c00000\"><b>" + escaped(shown(p.drift)) + "</b></td>" : td(shown(p.drift));
        // U is printed with decimals of its own, not the row's, and as a dash where the point has
        // none.
        const std::string u =
            p.expanded ? fixed(*p.expanded * scale.factor, twoFigures(*p.expanded * scale.factor)) : "—";
        html += "<tr>" + td(std::to_string(p.channel)) + td(fixed4(p.setValue)) + td(shown(p.previousLeft)) +
            td(shown(p.thisFound)) + drift + td(u) + td(scaled(scale, p.limit)) +
            (over ? "<td style=\"color:#c00000\"><b>" + escaped("превышает") + "</b></td>" : td("")) + "</tr>";
    }
    return html + "</table>";
}

std::string stepSection(const DriftStep &step)
{
    const std::string quantity = step.quantity == Quantity::Voltage ? "Напряжение" : "Ток";
    std::string html = "<h4>" + escaped(quantity) + "</h4>";
    // step.previous is read only past this point, as without a previous job there is nothing to
    // name. The other reasons still name that job before telling why no drift was found.
    if (step.noStep == history::NoStep::NoPreviousJob)
        return html + paragraph(history::noStepText(step.noStep) + ".");
    html += paragraph("Предыдущая работа: " + jobText(step.previous) + "; " + timeBetween(step) + ".");
    if (step.noStep != history::NoStep::None)
        return html + paragraph("Дрейф не определён: " + history::noStepText(step.noStep) + ".");
    return html + stepTable(step);
}

} // namespace

std::string sinceLastSection(const history::SinceLast &since)
{
    std::string html = "<h3 style=\"page-break-before: always\">" + escaped("С предыдущей калибровки") + "</h3>" +
        paragraph("Модуль " + since.module +
                  ". Дрейф — погрешность «как найдено» в этой работе минус погрешность «как оставлено» в "
                  "предыдущей работе с модулем, в каждой точке, измеренной в обеих, по неокруглённым значениям; "
                  "U дрейфа — корень из суммы квадратов U обоих результатов; допуск — этой работы.");
    // The first reason that holds ends the section. The order matters: an unavailable database
    // must not be reported as the module's first job.
    if (!since.unavailable.empty())
        return html + paragraph("База результатов недоступна: " + since.unavailable);
    if (since.withoutSerial)
        return html +
            paragraph("Заводской номер модуля не указан: дрейф не определяется, и эта работа не служит "
                      "базой для следующих.");
    if (since.firstJob)
        return html + paragraph("Первая работа с этим модулем в базе результатов.");
    if (since.steps.empty())
        return html + paragraph("В этой работе модуль не поверялся и не калибровался.");
    for (const DriftStep &step : since.steps)
        html += stepSection(step);
    return html;
}

} // namespace report
