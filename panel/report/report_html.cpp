#include "panel/report/report_html.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace report {

namespace {

using namespace results;

std::string escaped(const std::string &text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); }

// As the protocol prints values.
std::string fixed4(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

std::string clockText(double seconds)
{
    const long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

std::string unitText(Quantity quantity) { return quantity == Quantity::Voltage ? "В" : "мА"; }

std::string endText(const Series &series)
{
    switch (series.end) {
    case SeriesEnd::Open: return "не завершена";
    case SeriesEnd::Complete: return "завершена";
    case SeriesEnd::Stopped: return "остановлена: " + series.where;
    case SeriesEnd::Failed: return "прервана: " + series.where;
    }
    return "";
}

std::string verdictText(const Series &series)
{
    if (series.rows.empty())
        return "результатов нет";
    int failed = 0;
    for (const Row &row : series.rows)
        failed += row.verdict == Verdict::Fail ? 1 : 0;
    std::string text;
    if (failed > 0)
        text = "НЕ НОРМА: " + std::to_string(failed) + " из " + std::to_string(series.rows.size());
    else if (series.notMeasured() > 0)
        text = "измерены не все точки";
    else
        text = "НОРМА";
    if (series.notMeasured() > 0)
        text += ", не измерено: " + std::to_string(series.notMeasured());
    return text;
}

std::string verdictCell(const Series &series)
{
    const bool bad = series.anyFailed() || series.notMeasured() > 0 || series.rows.empty();
    return std::string("<td style=\"color:") + (bad ? "#c00000" : "#006000") + "\"><b>" + escaped(verdictText(series)) +
        "</b></td>";
}

std::string rowVerdict(const Row &row)
{
    switch (row.verdict) {
    case Verdict::Pass: return "<td>норма</td>";
    case Verdict::Fail: return "<td style=\"color:#c00000\"><b>не норма</b></td>";
    case Verdict::NotMeasured:
        return "<td style=\"color:#c00000\">не измерено: " + escaped(row.whyNotMeasured) + "</td>";
    }
    return "<td></td>";
}

std::string headerRow(const std::string &name, const std::string &value)
{
    return "<tr><td><b>" + name + "</b></td><td>" + escaped(value) + "</td></tr>";
}

std::string orNone(const std::string &text) { return text.empty() ? "—" : text; }

const char tableStart[] = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">";

std::string jobHeader(const Job &job, const std::string &createdOn)
{
    const Limits &l = job.limits;
    std::string html = "<h2>Отчёт о поверке модуля ТАРВО</h2>";
    html += tableStart;
    html += headerRow("Модуль", orNone(job.module.model));
    html += headerRow("Заводской номер", orNone(job.module.serial));
    html += headerRow("Версия встроенного ПО", orNone(job.module.firmware));
    html += headerRow("Ресурс VISA", orNone(job.module.resource));
    html +=
        headerRow("Мультиметр", orNone(job.meter.kind) + (job.meter.resource.empty() ? "" : ", " + job.meter.resource));
    html += headerRow("Допуск напряжения, |U| < 2.01 В", "± " + fixed4(l.voltageBelow2V) + " В");
    html += headerRow("Допуск напряжения, |U| ≥ 2.01 В", "± " + fixed4(l.voltageFrom2V) + " В");
    html += headerRow("Допуск тока", "± " + fixed4(l.current) + " мА");
    html += headerRow("Файл точек поверки", orNone(job.pointsFile));
    html += headerRow("Файл протокола", orNone(job.protocolFile));
    html += headerRow("Начало работы программы", orNone(job.startedOn));
    html += headerRow("Отчёт составлен", createdOn);
    html += "</table>";

    html += "<h3>Серии поверки</h3>";
    if (job.series.empty())
        return html + "<p>Поверка не проводилась.</p>";
    html += tableStart;
    html += "<tr><th>№</th><th>Величина</th><th>Вид</th><th>Время программы</th>"
            "<th>Результатов</th><th>Как завершена</th><th>Итог</th></tr>";
    for (const Series &s : job.series) {
        html += "<tr><td>" + std::to_string(s.number) + "</td><td>" +
            (s.quantity == Quantity::Voltage ? "напряжение" : "ток") + "</td><td>" +
            (s.origin == Origin::Automatic ? "автоматическая" : "ручная") + "</td><td>" + clockText(s.startedAt) +
            " – " + clockText(s.endedAt) + "</td><td>" + std::to_string(s.rows.size()) + "</td><td>" +
            escaped(endText(s)) + "</td>" + verdictCell(s) + "</tr>";
    }
    return html + "</table>";
}

std::string rangeName(int range)
{
    switch (range) {
    case 0: return "I";
    case 1: return "U1";
    case 2: return "U2";
    default: return "АЦП";
    }
}

// The points stored between two series: channel by (range, point).
std::string storedBetween(const Job &job, int after, int before)
{
    std::map<std::pair<int, int>, std::map<int, double>> stored; // (range, point) -> channel -> value
    for (const CalibrationEvent &e : job.calibrations)
        if (e.stored && e.sequence > after && e.sequence < before)
            stored[{e.range, e.point}][e.channel] = e.measured;
    std::string html = "<p><b>Калибровочные точки, записанные между сериями</b> "
                       "(измеренное значение; I — ток, мА, U1 и U2 — диапазоны напряжения, В)";
    if (stored.empty())
        return html + ": нет.</p>";
    html += ":</p>";
    std::set<int> channels;
    for (auto &[key, values] : stored)
        for (auto &[channel, value] : values)
            channels.insert(channel);
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"1\" style=\"font-size:6pt\"><tr><th>канал</th>";
    for (auto &[key, values] : stored)
        html += "<th>" + rangeName(key.first) + "." + std::to_string(key.second) + "</th>";
    html += "</tr>";
    for (int channel : channels) {
        html += "<tr><td>" + std::to_string(channel) + "</td>";
        for (auto &[key, values] : stored) {
            auto it = values.find(channel);
            html += "<td>" + (it == values.end() ? std::string("—") : fixed4(it->second)) + "</td>";
        }
        html += "</tr>";
    }
    html += "</table>";
    for (const FlashEvent &f : job.flashes)
        if (f.sequence > after && f.sequence < before)
            html += std::string("<p>Запись в Flash: ") +
                (f.written ? "выполнена" : "не выполнена, код " + std::to_string(f.status)) + " (" + clockText(f.at) +
                ").</p>";
    return html;
}

std::string seriesCaption(const char *when, const Series &s)
{
    return std::string("<p><b>") + when + "</b>: " + escaped(seriesTitle(s)) + " — " + escaped(verdictText(s)) + "</p>";
}

results::Chart titled(const Series &s, const std::string &when)
{
    results::Chart chart = chartOf(s);
    chart.title = when + ": серия " + std::to_string(s.number) + " — " + verdictText(s);
    return chart;
}

std::string image(int picture)
{
    return "<p><img src=\"chart:" + std::to_string(picture) + "\" width=\"" + std::to_string(pageWidth) + "\"></p>";
}

std::string seriesPage(const Series &s, int chart)
{
    std::string html = "<h3 style=\"page-break-before: always\">" + escaped(seriesTitle(s)) + "</h3>";
    html += "<p>Время программы: " + clockText(s.startedAt) + " – " + clockText(s.endedAt) + "; серия " +
        escaped(endText(s)) + ". Итог: <b>" + escaped(verdictText(s)) + "</b></p>";
    html += image(chart);
    const std::string unit = unitText(s.quantity);
    html += tableStart;
    html += "<tr><th>№</th><th>канал</th><th>заданное, " + unit + "</th><th>измеренное, " + unit +
        "</th><th>погрешность, " + unit + "</th><th>допуск, ± " + unit + "</th><th>итог</th></tr>";
    int n = 0;
    for (const Row &row : s.rows) {
        html += "<tr><td>" + std::to_string(++n) + "</td><td>" + std::to_string(row.channel) + "</td><td>" +
            fixed4(row.setValue) + "</td><td>" + (row.measured ? fixed4(*row.measured) : "—") + "</td><td>" +
            (row.measured ? fixed4(row.error) : "—") + "</td><td>" + fixed4(row.limit) + "</td>" + rowVerdict(row) +
            "</tr>";
    }
    return html + "</table>";
}

} // namespace

std::vector<Comparison> comparisons(const Job &job)
{
    int first = 0, last = 0;
    for (const CalibrationEvent &e : job.calibrations)
        if (e.stored) {
            first = first == 0 ? e.sequence : std::min(first, e.sequence);
            last = std::max(last, e.sequence);
        }
    std::vector<Comparison> found;
    if (first == 0)
        return found;
    for (Quantity q : {Quantity::Voltage, Quantity::Current}) {
        Comparison c;
        for (const Series &s : job.series) {
            if (s.quantity != q || s.rows.empty())
                continue;
            if (s.sequence < first)
                c.asFound = &s;
            else if (s.sequence > last)
                c.asLeft = &s;
        }
        if (c.asFound && c.asLeft)
            found.push_back(c);
    }
    return found;
}

Layout layOut(const Job &job, const std::string &createdOn)
{
    Layout layout;
    std::string &html = layout.html;
    html = "<html><body style=\"font-size:8pt\">" + jobHeader(job, createdOn);

    for (const Comparison &c : comparisons(job)) {
        const std::string quantity = c.asFound->quantity == Quantity::Voltage ? "Напряжение" : "Ток";
        layout.pictures.push_back({titled(*c.asFound, "До калибровки"), titled(*c.asLeft, "После калибровки")});
        html += "<h3 style=\"page-break-before: always\">" + quantity + ": до и после калибровки</h3>";
        html += seriesCaption("До калибровки", *c.asFound) + seriesCaption("После калибровки", *c.asLeft) +
            image(static_cast<int>(layout.pictures.size()) - 1);
        html += storedBetween(job, c.asFound->sequence, c.asLeft->sequence);
    }
    for (const Series &s : job.series) {
        layout.pictures.push_back({chartOf(s)});
        html += seriesPage(s, static_cast<int>(layout.pictures.size()) - 1);
    }
    html += "</body></html>";
    return layout;
}

} // namespace report
