#include "panel/report/report_certificate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "panel/report/report_markup.h"
#include "panel/report/report_numbers.h"
#include "platform/core/number_text.h"

namespace report {

namespace {

using namespace results;

constexpr char notGiven[] = "не указано";

std::string orNotGiven(const std::string &text) { return text.empty() ? notGiven : text; }
std::string orDash(const std::string &text) { return text.empty() ? "—" : text; }

std::string row(const std::string &name, const std::string &value)
{
    return "<tr><td width=\"32%\"><b>" + escaped(name) + "</b></td><td>" + escaped(value) + "</td></tr>";
}

std::string htmlRow(const std::string &name, const std::string &html)
{
    return "<tr><td width=\"32%\"><b>" + escaped(name) + "</b></td><td>" + html + "</td></tr>";
}

std::string number(double value, int decimals) { return tv::fixedText(value, decimals); }

std::string dateOf(const std::string &dateTime) { return dateTime.substr(0, 10); }

std::string traceability(const Certificate &c)
{
    const ReferenceMeter &m = c.meter;
    if (m.calibration == "overdue")
        return "<b style=\"color:#c00000\">Срок калибровки эталона истёк " + escaped(m.due) +
            ": прослеживаемость результатов не подтверждена.</b>";
    if (m.calibration != "valid")
        return "<b style=\"color:#c00000\">Сведения о калибровке эталона отсутствуют: прослеживаемость результатов "
               "не подтверждена.</b>";
    return "Эталонный мультиметр откалиброван (свидетельство " + escaped(orDash(m.certificate)) +
        ", действительно до " + escaped(m.due) +
        "); через его калибровку результаты прослеживаются к национальным эталонам единиц напряжения и силы тока.";
}

std::string limitsText(const Limits &l)
{
    return "± " + number(l.voltageBelow2V * 1e6, 0) + " мкВ при |U| < 2,01 В; ± " + number(l.voltageFrom2V * 1e6, 0) +
        " мкВ при |U| ≥ 2,01 В; ± " + number(l.current * 1e3, 1) + " мкА для тока";
}

} // namespace

std::string certificateHeader(const Job &job, const std::string &reportNumber, const std::string &createdOn)
{
    const Certificate &c = job.certificate;
    std::string html = "<h2>Отчёт о поверке модуля ТАРВО № " + escaped(reportNumber) + "</h2>";
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">";
    html += row("Лаборатория", orNotGiven(c.laboratory) + (c.address.empty() ? "" : ", " + c.address));
    html += row("Аттестат аккредитации", orDash(c.accreditation));
    html += row("Заказчик", orNotGiven(c.customer));
    html += row("Объект поверки", "модуль ТАРВО, " + orDash(job.module.model));
    html += row("Заводской номер", orDash(job.module.serial));
    html += row("Версия встроенного ПО", orDash(job.module.firmware));
    html += row("Ресурс VISA", orDash(job.module.resource));
    html += row("Даты выполнения работ", dateOf(job.startedOn) + " – " + dateOf(createdOn));
    html += row("Дата составления отчёта", createdOn);
    html += htmlRow("Методика",
                    "каждый канал модуля задаётся в каждой точке файла точек поверки, его выходное напряжение или "
                    "ток измеряется эталонным мультиметром, погрешность (измеренное − заданное) сравнивается с "
                    "допуском. Точки и допуски: " +
                        escaped(specificationText(job)) + "; допуски " + escaped(limitsText(job.limits)) + ".");
    html += row("Спецификация (точки и допуски)", specificationText(job));
    html += row("Файл точек поверки", orDash(job.pointsFile));
    html += row("Допуск напряжения, |U| < 2.01 В", "± " + number(job.limits.voltageBelow2V, 4) + " В");
    html += row("Допуск напряжения, |U| ≥ 2.01 В", "± " + number(job.limits.voltageFrom2V, 4) + " В");
    html += row("Допуск тока", "± " + number(job.limits.current, 4) + " мА");
    html += row("Мультиметр", orDash(job.meter.name()));
    const ReferenceMeter &m = c.meter;
    html += row("Эталон",
                orDash(m.model.empty() ? job.meter.kind : m.model) + ", зав. № " + orDash(m.serial) +
                    (job.meter.resource.empty() ? "" : ", " + job.meter.resource));
    html += row("Свидетельство о калибровке эталона",
                orDash(m.certificate) + ", от " + orDash(m.calibrated) + ", действительно до " + orDash(m.due));
    html += htmlRow("Прослеживаемость", traceability(c));
    html += row("Точность эталона", orDash(m.accuracy));
    if (!m.noStatement.empty())
        html += row("Заключение о соответствии", "не даётся: " + m.noStatement);
    html += row("Программа", "p_tarvo " TARVO_PROGRAM_VERSION);
    html += row("Условия окружающей среды",
                "температура " + orNotGiven(c.temperature) + (c.temperature.empty() ? "" : " °C") +
                    ", относительная влажность " + orNotGiven(c.humidity) + (c.humidity.empty() ? "" : " %"));
    html += row("Поверитель", orNotGiven(c.operatorName));
    html += row("Файл протокола", orDash(job.protocolFile));
    if (!c.databaseTls.empty())
        html += row("База результатов", "соединение без проверки сертификата сервера (" + c.databaseTls + ")");
    // What the lab's settings said but the program did not take changes what
    // the rows above state (a rule, a meter's calibration).
    if (!c.settingsProblems.empty()) {
        std::string problems;
        for (const std::string &problem : c.settingsProblems)
            problems += (problems.empty() ? "" : "<br>") + escaped(problem);
        html += htmlRow("Настройки лаборатории, не принято", problems);
    }
    return html + "</table>";
}

std::string uncertaintyStatement(const Job &job)
{
    const Certificate &c = job.certificate;
    std::string html = "<p><b>Неопределённость.</b> Для каждого результата автоматической поверки приведена "
                       "расширенная неопределённость U измерения погрешности при коэффициенте охвата k = 2, что "
                       "соответствует уровню доверия около 95 %. Учтены погрешность эталонного мультиметра по его "
                       "точности на диапазоне и времени интегрирования, установленных программой (равномерное "
                       "распределение), и его разрешение. Для значений, введённых вручную, U не оценивается.</p>";
    if (c.rule == uncertainty::Rule::Guarded)
        html += "<p><b>Правило принятия решения</b> (ILAC-G8:09/2019): защищённое принятие с защитной полосой "
                "w = U. Результат соответствует, если |погрешность| ≤ допуск − U; не соответствует, если "
                "|погрешность| > допуск + U; иначе соответствие не решено. Протокол программы («норма», "
                "«не норма») сравнивает погрешность с допуском без учёта U.</p>";
    else
        html += "<p><b>Правило принятия решения</b> (ILAC-G8:09/2019): простое принятие. Результат соответствует, "
                "если |погрешность| ≤ допуск. Знак * отмечает результаты, у которых отношение допуска к U ниже "
                "4:1: риск ошибочного решения для них выше.</p>";
    return html;
}

std::string certificateClosing(const Job &job)
{
    const Certificate &c = job.certificate;
    std::string html = "<p>Результаты относятся только к поверенному объекту. Отчёт не может быть воспроизведён "
                       "не полностью без письменного разрешения лаборатории.</p>";
    html += "<table cellspacing=\"0\" cellpadding=\"6\" width=\"100%\">";
    html += "<tr><td width=\"30%\"><b>Поверку выполнил</b></td><td>" + escaped(orNotGiven(c.operatorName)) +
        "</td><td width=\"30%\">подпись ____________________</td></tr>";
    html += "<tr><td><b>Отчёт утвердил</b></td><td>" + escaped(orNotGiven(c.approvedBy)) +
        "</td><td>подпись ____________________</td></tr>";
    html += "</table><p align=\"center\">— Конец отчёта —</p>";
    return html;
}

ErrorScale errorScale(Quantity quantity, double smallestLimit)
{
    ErrorScale s;
    s.factor = quantity == Quantity::Voltage ? 1e6 : 1e3;
    s.unit = quantity == Quantity::Voltage ? "мкВ" : "мкА";
    const double hundredth = smallestLimit * s.factor / 100.0;
    if (hundredth > 0.0 && std::isfinite(hundredth))
        s.decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(hundredth) - 1e-9)));
    return s;
}

std::string scaled(const ErrorScale &scale, double value) { return fixed(value * scale.factor, scale.decimals); }

int finestDecimals(const ErrorScale &scale, double reading)
{
    const double size = std::isfinite(reading) ? std::max(std::fabs(reading), 1.0) : 1.0;
    return 7 - static_cast<int>(std::floor(std::log10(size))) - static_cast<int>(std::lround(std::log10(scale.factor)));
}

ResultText resultText(const ErrorScale &scale, const Row &row)
{
    ResultText t;
    const std::optional<double> u =
        row.expanded ? std::optional<double>(*row.expanded * scale.factor) : std::optional<double>();
    const int uDecimals = decimalsFor(u, scale.decimals);
    t.limit = scaled(scale, row.limit);
    t.expanded = u ? fixed(*u, twoFigures(*u)) : "—";
    if (!row.measured) {
        t.measured = t.error = "—";
        return t;
    }
    const int decimals = decimalsTelling(row.error * scale.factor, row.limit * scale.factor, uDecimals, scale.decimals,
                                         finestDecimals(scale, *row.measured));
    t.error = fixed(row.error * scale.factor, decimals);
    // The reading to the error's last digit, in the result's unit.
    const bool rounded = u || decimals != scale.decimals;
    const int unitDecimals = static_cast<int>(std::lround(std::log10(scale.factor)));
    t.measured = fixed(*row.measured, rounded ? decimals + unitDecimals : 6);
    return t;
}

std::string specificationText(const Job &job)
{
    const Certificate &c = job.certificate;
    if (!c.specificationName.empty())
        return "«" + c.specificationName + "», редакция " +
            (c.specificationRevision.empty() ? "не указана" : c.specificationRevision);
    // A path says where the file lay on one bench, not which document it is.
    const std::string file = std::filesystem::path(job.pointsFile).filename().string();
    return (file.empty() ? orDash(job.pointsFile) : file) + ", редакция не указана";
}

std::string decisionCell(const Job &job, const Row &r)
{
    if (r.verdict == Verdict::NotMeasured)
        return "<td>—</td>";
    const uncertainty::Decided d = r.decision();
    std::string text = uncertainty::decisionText(d.decision);
    if (job.certificate.rule == uncertainty::Rule::Simple && d.lowRatio)
        text += " *";
    // Plain when it conforms: only a whole series that passed is shown in green.
    if (d.decision == uncertainty::Decision::Conforms)
        return "<td>" + escaped(text) + "</td>";
    const char *colour = d.decision == uncertainty::Decision::NotDecided ? "#a06000" : "#c00000";
    return std::string("<td style=\"color:") + colour + "\"><b>" + escaped(text) + "</b></td>";
}

} // namespace report
