#include "panel/report/report_history.h"

#include <cmath>
#include <cstdio>

#include "panel/history/drift.h"
#include "panel/report/report_certificate.h"
#include "panel/report/report_markup.h"
#include "platform/core/number_text.h"

namespace report {

namespace {

using history::DriftPoint;
using history::DriftStep;
using results::Quantity;

std::string td(const std::string &text) { return "<td>" + escaped(text) + "</td>"; }
std::string th(const std::string &text) { return "<th>" + escaped(text) + "</th>"; }
std::string paragraph(const std::string &text) { return "<p>" + escaped(text) + "</p>"; }

std::string fixed4(double value) { return tv::fixedText(value, 4); }

std::string orDash(const std::string &text) { return text.empty() ? "—" : text; }

// A drift that rounds to nothing has no sign.
std::string shown(const ErrorScale &scale, double value)
{
    std::string text = scaled(scale, value);
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

// "2026-12-15 08:14, стенд bench-2, отчёт TARVO-2026-0001"
std::string jobText(const history::JobEntry &job)
{
    return history::shortDate(job.startedOn) + ", стенд " + orDash(job.bench) + ", отчёт " + orDash(job.reportNumber);
}

std::string stepTable(const DriftStep &step)
{
    double smallest = 0.0;
    for (const DriftPoint &p : step.points)
        if (p.limit > 0.0 && (smallest == 0.0 || p.limit < smallest))
            smallest = p.limit;
    const ErrorScale scale = errorScale(step.quantity, smallest);
    const std::string unit = step.quantity == Quantity::Voltage ? "В" : "мА";
    std::string html = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><thead><tr>" +
        th("канал") + th("заданное, " + unit) + th("прежде «как оставлено», " + scale.unit) +
        th("теперь «как найдено», " + scale.unit) + th("дрейф, " + scale.unit) + th("допуск, ± " + scale.unit) +
        "</tr></thead>";
    for (const DriftPoint &p : step.points) {
        // A drift larger than the limit is worth the reader's eye; it is no verdict.
        const std::string drift = std::abs(p.drift) > p.limit
            ? "<td style=\"color:#c00000\"><b>" + escaped(shown(scale, p.drift)) + "</b></td>"
            : td(shown(scale, p.drift));
        html += "<tr>" + td(std::to_string(p.channel)) + td(fixed4(p.setValue)) + td(shown(scale, p.previousLeft)) +
            td(shown(scale, p.thisFound)) + drift + td(shown(scale, p.limit)) + "</tr>";
    }
    return html + "</table>";
}

std::string stepSection(const DriftStep &step)
{
    const std::string quantity = step.quantity == Quantity::Voltage ? "Напряжение" : "Ток";
    std::string html = "<h4>" + escaped(quantity) + "</h4>";
    if (step.noStep == history::NoStep::NoPreviousJob)
        return html + paragraph(history::noStepText(step.noStep) + ".");
    html += paragraph("Предыдущая работа: " + jobText(step.previous) + ".");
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
                  "предыдущей работе с модулем, в каждой точке, измеренной в обеих; допуск — этой работы.");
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
