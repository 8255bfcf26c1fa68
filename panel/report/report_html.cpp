/*
 * Builds the whole report as one HTML string, together with the pictures it refers to by number.
 * layOut is the entry: it puts down the job's header and list of series, the conformity statement
 * and the course of work, then the before-and-after comparisons, the optional drift section, a
 * page for each series and the closing. A series' verdict takes one path, from its tally through
 * statementOf and seriesVerdict, so the list, captions and pages agree. Events are placed against
 * each other by sequence number, not by clock time.
 */
#include "panel/report/report_html.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "panel/history/states.h"
#include "panel/report/report_certificate.h"
#include "panel/report/report_history.h"
#include "panel/report/report_markup.h"
#include "panel/report/report_numbers.h"
#include "platform/core/number_text.h"

namespace report {

namespace {

using namespace results;

// Escapes its text, so it takes plain words only; cells with colour or bold are assembled by hand
// and must call escaped() themselves.
std::string td(const std::string &text) { return "<td>" + escaped(text) + "</td>"; }
std::string th(const std::string &text) { return "<th>" + escaped(text) + "</th>"; }
// Widths are percentages of the table; the columns of one header are chosen to add up to 100, so a
// changed width has to be made up in another column.
std::string th(const std::string &text, int percent)
{
    return "<th width=\"" + std::to_string(percent) + "%\">" + escaped(text) + "</th>";
}
std::string paragraph(const std::string &text) { return "<p>" + escaped(text) + "</p>"; }

// As the protocol prints values.
std::string fixed4(double value) { return fixed(value, 4); }

std::string clockText(double seconds)
{
    // Rounded to whole seconds before it is split, so no field can show 60: 3599.6 becomes 3600
    // and prints 1:00:00. Hours don't wrap at a day: 90000 prints 25:00:00.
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
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new ending is left out.
    return "";
}

// How much of its list a series carried out, when it did not finish.
std::string unfinishedText(const Series &series)
{
    std::string text = "серия не завершена";
    // Without a planned count there is no "из" to tell, and the text stays at the bare statement.
    if (series.plannedSteps > 0)
        text +=
            ": выполнено шагов " + std::to_string(series.rows.size()) + " из " + std::to_string(series.plannedSteps);
    return text;
}

// Each decision that occurs, with how many: "из 128: соответствует 95, не
// соответствует 30, не решено 3".
std::string countsText(const uncertainty::Tally &t)
{
    std::string text;
    // Zero counts are left out, and the comma is put before every part but the first that is
    // printed.
    const auto part = [&](int n, const char *what) {
        if (n > 0)
            text += (text.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(n);
    };
    part(t.conforms, uncertainty::decisionText(uncertainty::Decision::Conforms));
    part(t.doesNotConform, uncertainty::decisionText(uncertainty::Decision::DoesNotConform));
    part(t.notDecided, uncertainty::decisionText(uncertainty::Decision::NotDecided));
    part(t.notVerified, uncertainty::notVerifiedText);
    return "из " + std::to_string(t.total()) + ": " + text;
}

// What a series states by its rows: it conforms only run to its end.
uncertainty::Decision statementOf(const Series &series)
{
    const uncertainty::Decision d = series.tally().statement();
    // Only a conforming result is held back by an early end. Steps still to come could undo it,
    // but they couldn't undo a failure already found, so that one stands.
    return d == uncertainty::Decision::Conforms && !series.finished() ? uncertainty::Decision::NotDecided : d;
}

// The words and the decision travel together, as verdictCell takes its colour from the decision
// and never from the text.
struct SeriesVerdictText {
    std::string text;
    uncertainty::Decision decision = uncertainty::Decision::NotDecided;
};

// Simple acceptance keeps the protocol's words, counted by the rows'
// decisions: "НОРМА" only for a series run to its end with every step
// measured and conforming.
SeriesVerdictText simpleVerdict(const Series &series)
{
    const uncertainty::Tally t = series.tally();
    const int notMeasured = series.notMeasured();
    const std::string missing = notMeasured > 0 ? ", не измерено: " + std::to_string(notMeasured) : "";
    const std::string undecided = t.notDecided > 0 ? ", не решено: " + std::to_string(t.notDecided) : "";
    const std::string rows = std::to_string(series.rows.size());
    const uncertainty::Decision d = statementOf(series);
    // Failures come first, so an unfinished series with a failed step still reads "НЕ НОРМА". With
    // 3 failures in 40 rows and 2 not measured it gives "НЕ НОРМА: 3 из 40, не измерено: 2", and
    // an early end is added after a semicolon.
    if (t.doesNotConform > 0)
        return {"НЕ НОРМА: " + std::to_string(t.doesNotConform) + " из " + rows + missing + undecided +
                    (series.finished() ? "" : "; " + unfinishedText(series)),
                d};
    // statementOf has already turned away a series that did not finish, so no check of the end is
    // needed here.
    if (d == uncertainty::Decision::Conforms)
        return {"НОРМА", d};
    if (!series.finished())
        return {unfinishedText(series) + missing + undecided, d};
    // A finished series without failures gets here when it still can't conform; points not
    // measured are named as the reason before undecided ones.
    if (notMeasured > 0)
        return {"измерены не все точки" + missing + undecided, d};
    return {"не решено: " + std::to_string(t.notDecided) + " из " + rows, d};
}

std::string statementCapitals(uncertainty::Decision d)
{
    switch (d) {
    case uncertainty::Decision::Conforms: return "СООТВЕТСТВУЕТ";
    case uncertainty::Decision::DoesNotConform: return "НЕ СООТВЕТСТВУЕТ";
    case uncertainty::Decision::NotDecided: return "НЕ РЕШЕНО";
    }
    return "";
}

SeriesVerdictText seriesVerdict(const Job &job, const Series &series)
{
    // Asked before either rule is applied, so that a series without rows is never given a
    // statement drawn from an empty tally.
    if (series.rows.empty())
        return {"результатов нет", uncertainty::Decision::NotDecided};
    // Every rule other than guarded acceptance takes the protocol's words. The guarded one prints
    // the statement in capitals with the counts of all decisions.
    if (job.certificate.rule != uncertainty::Rule::Guarded)
        return simpleVerdict(series);
    const uncertainty::Decision d = statementOf(series);
    std::string text = statementCapitals(d) + " — " + countsText(series.tally());
    if (!series.finished())
        text += "; " + unfinishedText(series);
    return {text, d};
}

std::string verdictText(const Job &job, const Series &series) { return seriesVerdict(job, series).text; }

// Gives a colour for a decision, not for a word: green, amber or red. Callers under simple
// acceptance map the decision first, see verdictCell.
const char *decisionColour(uncertainty::Decision d)
{
    switch (d) {
    case uncertainty::Decision::Conforms: return "#006000";
    case uncertainty::Decision::NotDecided: return "#a06000";
    case uncertainty::Decision::DoesNotConform: return "#c00000";
    }
    return "#000000";
}

std::string verdictCell(const Job &job, const Series &series)
{
    const SeriesVerdictText v = seriesVerdict(job, series);
    // Under simple acceptance anything but a pass reads as the protocol's failure.
    const uncertainty::Decision shown =
        job.certificate.rule == uncertainty::Rule::Guarded || v.decision == uncertainty::Decision::Conforms
        ? v.decision
        : uncertainty::Decision::DoesNotConform;
    // Only the colour follows the mapped decision; the text stays as seriesVerdict gave it. Under
    // simple acceptance an unfinished series is thus red but still says that it is unfinished.
    return std::string("<td style=\"color:") + decisionColour(shown) + "\"><b>" + escaped(v.text) + "</b></td>";
}

std::string rowVerdict(const Row &row)
{
    switch (row.verdict) {
    case Verdict::Pass: return td("норма");
    case Verdict::Fail: return "<td style=\"color:#c00000\"><b>не норма</b></td>";
    case Verdict::NotMeasured:
        // The reason is free text from the row and has to be escaped, unlike the fixed words of
        // the failed case.
        return "<td style=\"color:#c00000\">" + escaped("не измерено: " + row.whyNotMeasured) + "</td>";
    }
    return "<td></td>";
}

// The instruments of a series where they are not the job's; empty otherwise.
std::string instrumentsText(const Job &job, const Series &s)
{
    std::string text;
    // An instrument that isn't known is passed over, though it differs from the job's: there would
    // be no name to print.
    if (s.module.known() && !(s.module == job.module))
        text = "модуль " + s.module.name();
    if (s.meter.known() && !(s.meter == job.meter))
        text += (text.empty() ? "" : "; ") + ("мультиметр " + s.meter.name());
    return text;
}

std::string adjustedText(const Series &s)
{
    if (s.adjustedAfterRows.empty())
        return {};
    // Each number is how many rows had been taken when the coefficients changed: 12 means between
    // the twelfth and thirteenth, 0 before the first. seriesPage places its red lines by the same
    // numbers.
    std::string rows;
    for (std::size_t after : s.adjustedAfterRows)
        rows += (rows.empty() ? "" : ", ") + std::to_string(after);
    return "коэффициенты изменены во время серии (после строк: " + rows + ")";
}

// Only opens the table; whoever writes it out has to close it.
const char tableStart[] = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">";

std::string quantityText(Quantity q) { return q == Quantity::Voltage ? "напряжение" : "ток"; }
std::string originText(Origin o) { return o == Origin::Automatic ? "автоматическая" : "ручная"; }

std::string seriesListRow(const Job &job, const Series &s)
{
    // Notes are joined by a semicolon, which is put in only when both the instruments and the
    // change of coefficients have something to say.
    std::string notes = instrumentsText(job, s);
    const std::string adjusted = adjustedText(s);
    if (!adjusted.empty())
        notes += (notes.empty() ? "" : "; ") + adjusted;
    return "<tr>" + td(std::to_string(s.number)) + td(quantityText(s.quantity)) + td(originText(s.origin)) +
        td(clockText(s.startedAt) + " – " + clockText(s.endedAt)) + td(std::to_string(s.rows.size())) + td(endText(s)) +
        verdictCell(job, s) + td(notes) + "</tr>";
}

std::string jobHeader(const Job &job, const std::string &number, const std::string &createdOn)
{
    std::string html = certificateHeader(job, number, createdOn);
    html += uncertaintyStatement(job);

    html += "<h3>" + escaped("Серии поверки") + "</h3>";
    // A job without verification ends here with a sentence in place of the table; layOut still
    // goes on to the conformity section.
    if (job.series.empty())
        return html + paragraph("Поверка не проводилась.");
    html += tableStart;
    html += "<thead><tr>" + th("№", 4) + th("Величина", 12) + th("Вид", 14) + th("Время программы", 11) +
        th("Результатов", 11) + th("Как завершена", 11) + th("Итог", 27) + th("Примечание", 10) + "</tr></thead>";
    for (const Series &s : job.series)
        html += seriesListRow(job, s);
    return html + "</table>";
}

// One line of the statements: a quantity in one state, or the module.
std::string statementRow(const std::string &what, const std::string &state, const std::string &series,
                         const uncertainty::Tally *t, uncertainty::Decision d, const std::string &why = {})
{
    // Without a tally the four counts print as dashes, which keeps "not verified" apart from a
    // count of zero. The callers below test t as well, since their arguments are evaluated before
    // this is entered.
    const auto count = [&](int n) { return td(t ? std::to_string(n) : std::string("—")); };
    std::string html = "<tr>" + td(what) + td(state) + td(series);
    html += count(t ? t->conforms : 0) + count(t ? t->doesNotConform : 0) + count(t ? t->notDecided : 0) +
        count(t ? t->notVerified : 0);
    // A given reason takes the place of the decision's words, while the colour still follows the
    // decision.
    const std::string text = why.empty() ? uncertainty::decisionText(d) : why;
    return html + "<td style=\"color:" + decisionColour(d) + "\"><b>" + escaped(text) + "</b></td></tr>";
}

// Conformity with the tolerances' document, counted from the rows' decisions under
// the job's rule: each quantity as found and as left, and the module as left
// as a whole. A quantity not verified leaves the module undecided.
std::string conformitySection(const Job &job)
{
    const std::string module = job.module.name();
    const std::vector<history::SeriesMark> marks = history::marksOf(job, module);
    const history::Adjustment adjustment = history::adjustmentOf(job, module);
    // Turns a chosen series number into the series itself. A number that no series of the job
    // bears gives null, which is printed as not verified.
    const auto seriesNumbered = [&](int number) -> const Series * {
        for (const Series &s : job.series)
            if (s.number == number)
                return &s;
        return nullptr;
    };
    std::string html = "<h3>" + escaped("Заключение о соответствии") + "</h3>" + tableStart + "<thead><tr>" +
        th("Величина", 12) + th("Состояние", 16) + th("Серия", 7) + th("соответствует", 13) +
        th("не соответствует", 13) + th("не решено", 10) + th(uncertainty::notVerifiedText, 10) + th("Заключение", 19) +
        "</tr></thead>";
    uncertainty::Tally moduleTally;
    bool wholeModule = true;
    std::vector<std::string> notVerified;
    for (Quantity q : {Quantity::Voltage, Quantity::Current}) {
        const std::string quantity = q == Quantity::Voltage ? "напряжение" : "ток";
        const std::string name = q == Quantity::Voltage ? "Напряжение" : "Ток";
        const history::Chosen chosen = history::choose(marks, q, adjustment);
        const Series *found = seriesNumbered(chosen.asFound), *left = seriesNumbered(chosen.asLeft);
        const auto line = [&](const std::string &state, const Series *s) {
            if (!s)
                return statementRow(name, state, "—", nullptr, uncertainty::Decision::NotDecided, "не поверялся");
            const uncertainty::Tally t = s->tally();
            return statementRow(name, state, std::to_string(s->number), &t, statementOf(*s));
        };
        // The same series serving both states gets one joint line. When neither state has a series
        // both pointers are null and equal, so found is tested first to keep the two separate
        // lines.
        if (found && found == left)
            html += line("как найдено и как оставлено", found);
        else
            html += line("как найдено", found) + line("как оставлено", left);
        // Only the series as left count towards the module: failures found before the adjustment
        // appear in their own line but don't weigh on the final statement.
        if (left) {
            moduleTally += left->tally();
            wholeModule = wholeModule && left->finished();
        } else {
            wholeModule = false;
            notVerified.push_back(quantity);
        }
    }
    // The combined counts can't show what is absent. If voltage conforms and current has no series
    // as left, the tally holds conforming rows only, so wholeModule is what turns the result to
    // undecided.
    uncertainty::Decision d = moduleTally.statement();
    if (d == uncertainty::Decision::Conforms && !wholeModule)
        d = uncertainty::Decision::NotDecided;
    html += statementRow("Модуль в целом", "как оставлено", "—", &moduleTally, d) + "</table>";

    std::string why;
    // The first quantity brings the lead-in and the next one a comma: "; после работ не
    // поверялись: напряжение, ток". With nothing left out the text stays empty and the rule
    // follows directly.
    for (const std::string &q : notVerified)
        why += (why.empty() ? "; после работ не поверялись: " : ", ") + q;
    const std::string serial = "ТАРВО, зав. № " + (job.module.serial.empty() ? "—" : job.module.serial) + ",";
    const std::string document = "требованиям документа " + specificationText(job);
    const std::string rule = why + " (правило принятия решения: " +
        (job.certificate.rule == uncertainty::Rule::Guarded ? "защищённое принятие" : "простое принятие") + ").";
    const std::string stated = "<b>" + escaped(uncertainty::decisionText(d)) + "</b>";
    html += "<p><b>" + escaped("Заключение:") + "</b> ";
    // The decision's words stand at a different place in the two sentences: at the end when
    // undecided, before the document's name otherwise. The spaces around document differ for that
    // reason.
    if (d == uncertainty::Decision::NotDecided)
        html += escaped("соответствие модуля " + serial + " в состоянии после работ " + document + " ") + stated +
            escaped(rule) + "</p>";
    else
        html += escaped("модуль " + serial + " в состоянии после работ ") + stated + escaped(" " + document + rule) +
            "</p>";
    return html;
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

std::string flashText(const FlashEvent &f)
{
    // The status is printed only for a write that failed.
    return std::string("Запись в Flash: ") +
        (f.written ? "выполнена" : "не выполнена, код " + std::to_string(f.status)) + " (" + clockText(f.at) + ")";
}

// The points stored between two series: channel by (range, point).
std::string storedBetween(const Job &job, int after, int before)
{
    // Ordered maps give the table its order: columns by range, then point, and rows by channel. A
    // point stored again for the same channel replaces the earlier value, so the table shows the
    // one listed last.
    std::map<std::pair<int, int>, std::map<int, double>> stored; // (range, point) -> channel -> value
    for (const CalibrationEvent &e : job.calibrations)
        if (e.inEffect() && e.sequence > after && e.sequence < before)
            stored[{e.range, e.point}][e.channel] = e.measured;
    std::string html = "<p><b>" + escaped("Калибровочные точки, записанные между сериями") + "</b> " +
        escaped("(измеренное значение; I — ток, мА, U1 и U2 — диапазоны напряжения, В)");
    if (stored.empty())
        return html + escaped(": нет.") + "</p>";
    html += ":</p>";
    // The union over all points, since channels need not have the same points; a channel lacking
    // one gets a dash in that column.
    std::set<int> channels;
    for (auto &[key, values] : stored)
        for (auto &[channel, value] : values)
            channels.insert(channel);
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"1\" style=\"font-size:6pt\"><tr>" + th("канал");
    for (auto &[key, values] : stored)
        html += th(rangeName(key.first) + "." + std::to_string(key.second));
    html += "</tr>";
    for (int channel : channels) {
        html += "<tr>" + td(std::to_string(channel));
        for (auto &[key, values] : stored) {
            auto it = values.find(channel);
            html += td(it == values.end() ? std::string("—") : fixed4(it->second));
        }
        html += "</tr>";
    }
    html += "</table>";
    // Follows the table, within the same two bounds as the points.
    for (const FlashEvent &f : job.flashes)
        if (f.sequence > after && f.sequence < before)
            html += paragraph(flashText(f) + ".");
    return html;
}

std::string seriesCaption(const Job &job, const char *when, const Series &s)
{
    return std::string("<p><b>") + escaped(when) + "</b>: " + escaped(seriesTitle(s) + " — " + verdictText(job, s)) +
        "</p>";
}

results::Chart titled(const Job &job, const Series &s, const std::string &when)
{
    // Only the title is replaced, so that two charts in one picture can be told apart; the series
    // pages use chartOf's own title.
    results::Chart chart = chartOf(s);
    chart.title = when + ": серия " + std::to_string(s.number) + " — " + verdictText(job, s);
    return chart;
}

// The number is an index into Layout::pictures, counted from 0. It must be the place at which the
// caller has put the charts.
std::string image(int picture)
{
    return "<p><img src=\"chart:" + std::to_string(picture) + "\" width=\"" + std::to_string(pageWidth) + "\"></p>";
}

double smallestLimit(const Series &s)
{
    // 0.0 means none found yet, and rows with a limit of zero or below are passed over. The result
    // sets one error unit for the whole table.
    double smallest = 0.0;
    for (const Row &row : s.rows)
        if (row.limit > 0.0 && (smallest == 0.0 || row.limit < smallest))
            smallest = row.limit;
    return smallest;
}

std::string ratioCell(const Row &row)
{
    // A row without a ratio shows a dash, not a zero.
    const std::optional<double> ratio = row.decision().ratio;
    if (!ratio)
        return td("—");
    return td(tv::fixedText(*ratio, 1));
}

std::string seriesPage(const Job &job, const Series &s, int chart)
{
    std::string html = "<h3 style=\"page-break-before: always\">" + escaped(seriesTitle(s)) + "</h3>";
    html += "<p>" +
        escaped("Время программы: " + clockText(s.startedAt) + " – " + clockText(s.endedAt) + "; серия " + endText(s) +
                ". Итог: ") +
        "<b>" + escaped(verdictText(job, s)) + "</b></p>";
    if (const std::string instruments = instrumentsText(job, s); !instruments.empty())
        html += paragraph("Измерено: " + instruments + ".");
    if (const std::string adjusted = adjustedText(s); !adjusted.empty())
        html += "<p style=\"color:#c00000\">" + escaped(adjusted + ".") + "</p>";
    html += image(chart);
    const std::string unit = unitText(s.quantity);
    html += tableStart;
    // Chosen once before the rows, because the unit is written in the column headings and must
    // hold for each row below them.
    const ErrorScale scale = errorScale(s.quantity, smallestLimit(s));
    const std::string small = scale.unit;
    html += "<thead><tr>" + th("№", 4) + th("канал", 6) + th("заданное, " + unit, 9) + th("измеренное, " + unit, 12) +
        th("погрешность, " + small, 12) + th("допуск, ± " + small, 9) + th("U (k = 2), " + small, 9) +
        th("допуск / U", 8) + th("протокол", 11) + th("решение", 20) + "</tr></thead>";
    std::size_t n = 0;
    // Walks alongside the rows and moves on only when its number is met, so adjustedAfterRows has
    // to be in ascending order.
    auto adjustedAt = s.adjustedAfterRows.begin();
    for (const Row &row : s.rows) {
        // n is still the count of rows already printed, so with the number 12 the line comes after
        // row 12. Equal numbers give one line each.
        for (; adjustedAt != s.adjustedAfterRows.end() && *adjustedAt == n; ++adjustedAt)
            html += "<tr><td colspan=\"10\" style=\"color:#c00000\">" + escaped("коэффициенты изменены") + "</td></tr>";
        const ResultText shown = resultText(scale, row);
        // n goes up here, after the check for changes, and the new value is the printed row
        // number.
        html += "<tr>" + td(std::to_string(++n)) + td(std::to_string(row.channel)) + td(fixed4(row.setValue)) +
            td(shown.measured) + td(shown.error) + td(shown.limit) + td(shown.expanded) + ratioCell(row) +
            rowVerdict(row) + decisionCell(job, row) + "</tr>";
    }
    return html + "</table>";
}

// Everything done in the run in the order it was done: series, calibration
// (consecutive points of one kind together) and flash writes.
std::string courseOfWork(const Job &job)
{
    struct Entry {
        int sequence;
        std::string time, text;
    };
    std::vector<Entry> entries;
    for (const Series &s : job.series)
        entries.push_back({s.sequence, clockText(s.startedAt), seriesTitle(s) + " — " + verdictText(job, s)});
    for (const FlashEvent &f : job.flashes)
        entries.push_back({f.sequence, clockText(f.at), flashText(f)});
    // Pointers into the job's own list, sorted in place of it: the job is const and stays in its
    // order.
    std::vector<const CalibrationEvent *> points;
    for (const CalibrationEvent &e : job.calibrations)
        points.push_back(&e);
    std::sort(points.begin(), points.end(), [](auto *a, auto *b) { return a->sequence < b->sequence; });
    // Looks for anything already entered strictly between two sequence numbers. Series and flash
    // writes must therefore be in entries before the points are grouped.
    auto interrupted = [&](int from, int to) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const Entry &e) { return e.sequence > from && e.sequence < to; });
    };
    for (std::size_t i = 0; i < points.size();) {
        std::size_t j = i + 1;
        // Points at 5, 6 and 7, a series at 8 and points at 9 and 10 give two groups, as the
        // series lies between 5 and 9. A change of origin also ends a group.
        while (j < points.size() && points[j]->origin == points[i]->origin &&
               !interrupted(points[i]->sequence, points[j]->sequence))
            ++j;
        std::set<int> channels;
        int stored = 0, withdrawn = 0;
        for (std::size_t k = i; k < j; ++k) {
            channels.insert(points[k]->channel);
            stored += points[k]->stored ? 1 : 0;
            withdrawn += points[k]->withdrawn ? 1 : 0;
        }
        std::string text = points[i]->origin == CalibrationOrigin::Automatic ? "Калибровка по мультиметру"
                                                                             : "Калибровка по введённым значениям";
        // Channels are counted once each, while points are counted by event, so 8 channels with 3
        // points each read as 8 channels and 24 points. The time is that of the group's last
        // point.
        text += ": каналов " + std::to_string(channels.size()) + ", точек записано " + std::to_string(stored) + " из " +
            std::to_string(j - i) + " (до " + clockText(points[j - 1]->at) + ")";
        if (withdrawn > 0)
            text += "; калибровка остановлена, точек возвращено к прежним значениям: " + std::to_string(withdrawn);
        // The group takes the sequence of its first point, which puts it in its place when the
        // entries are sorted.
        entries.push_back({points[i]->sequence, clockText(points[i]->at), text});
        i = j;
    }
    // An empty string drops the heading along with the table.
    if (entries.empty())
        return {};
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.sequence < b.sequence; });
    std::string html = "<h3>" + escaped("Ход работы") + "</h3>" + tableStart + "<tr>" + th("Время программы") +
        th("Что сделано") + "</tr>";
    for (const Entry &e : entries)
        html += "<tr>" + td(e.time) + td(e.text) + "</tr>";
    return html + "</table>";
}

} // namespace

std::vector<Comparison> comparisons(const Job &job)
{
    // Bounds of the calibration still in effect. 0 stands for none found, so the method relies on
    // sequence numbers above 0.
    int first = 0, last = 0;
    for (const CalibrationEvent &e : job.calibrations)
        if (e.inEffect()) {
            first = first == 0 ? e.sequence : std::min(first, e.sequence);
            last = std::max(last, e.sequence);
        }
    std::vector<Comparison> found;
    if (first == 0)
        return found;
    for (Quantity q : {Quantity::Voltage, Quantity::Current}) {
        Comparison c;
        // Later series in the job's list overwrite earlier ones. With calibration from 4 to 9 and
        // series at 1, 3, 6, 11 and 14, the pair is 3 and 14; the one at 6 lies inside the
        // calibration and belongs to neither side.
        for (const Series &s : job.series) {
            if (s.quantity != q || s.rows.empty())
                continue;
            if (s.sequence < first)
                c.asFound = &s;
            else if (s.sequence > last)
                c.asLeft = &s;
        }
        // A quantity verified on one side only has nothing to compare and is left out. The
        // pointers lead into job.series, so the result must not outlive the job or a change to
        // that list.
        if (c.asFound && c.asLeft)
            found.push_back(c);
    }
    return found;
}

Layout layOut(const Job &job, const std::string &number, const std::string &createdOn, const history::SinceLast *since)
{
    Layout layout;
    std::string &html = layout.html;
    html = "<html><body style=\"font-size:8pt\">" + jobHeader(job, number, createdOn) + conformitySection(job) +
        courseOfWork(job);

    for (const Comparison &c : comparisons(job)) {
        const std::string quantity = c.asFound->quantity == Quantity::Voltage ? "Напряжение" : "Ток";
        // Both charts go into one picture and thus take one number. They are added before image()
        // is called, which makes the last index theirs.
        layout.pictures.push_back(
            {titled(job, *c.asFound, "До калибровки"), titled(job, *c.asLeft, "После калибровки")});
        html += "<h3 style=\"page-break-before: always\">" + escaped(quantity + ": до и после калибровки") + "</h3>";
        html += seriesCaption(job, "До калибровки", *c.asFound) + seriesCaption(job, "После калибровки", *c.asLeft) +
            image(static_cast<int>(layout.pictures.size()) - 1);
        html += storedBetween(job, c.asFound->sequence, c.asLeft->sequence);
    }
    // A null pointer leaves the drift section out altogether; a given one is written even when it
    // only tells why there is no drift.
    if (since)
        html += sinceLastSection(*since);
    for (const Series &s : job.series) {
        // Numbering goes on from the comparisons: after two of them the first series has picture
        // 2. Series without rows get a page as well.
        layout.pictures.push_back({chartOf(s)});
        html += seriesPage(job, s, static_cast<int>(layout.pictures.size()) - 1);
    }
    html += certificateClosing(job) + "</body></html>";
    return layout;
}

} // namespace report
