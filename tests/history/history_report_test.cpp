// The report's section on the drift since the previous calibration, as its
// markup: what it says in each case, and every text escaped.
#include <gtest/gtest.h>

#include "panel/report/report_history.h"
#include "panel/report/report_html.h"

namespace {

using history::DriftStep;
using history::NoStep;
using history::SinceLast;
using results::Quantity;

results::Job jobWithAResult()
{
    results::Job job;
    job.module = {"TARVO", "<TV&1>", "1.0", "VXI0::8::INSTR"};
    results::Series series;
    series.number = 1;
    series.sequence = 1;
    series.quantity = Quantity::Voltage;
    results::Row row;
    row.channel = 1;
    row.setValue = 1.0;
    row.measured = 1.0001;
    row.error = 0.0001;
    row.limit = 0.002;
    series.rows.push_back(row);
    job.series.push_back(series);
    return job;
}

TEST(ReportSinceLast, TheSectionSaysWhatTheDatabaseHolds)
{
    SinceLast since;
    since.module = "<TV&1>";
    since.firstJob = true;
    const std::string first = report::sinceLastSection(since);
    EXPECT_NE(first.find("С предыдущей калибровки"), std::string::npos);
    EXPECT_NE(first.find("Модуль &lt;TV&amp;1&gt;."), std::string::npos) << first;
    EXPECT_NE(first.find("<p>Первая работа с этим модулем в базе результатов.</p>"), std::string::npos);

    since.firstJob = false;
    since.unavailable = "/x/results.db: unable to open <database>";
    EXPECT_NE(report::sinceLastSection(since).find(
                  "<p>База результатов недоступна: /x/results.db: unable to open &lt;database&gt;</p>"),
              std::string::npos);
    EXPECT_EQ(report::sinceLastSection(since).find("Первая работа"), std::string::npos);

    // Only in a report given the section.
    const results::Job job = jobWithAResult();
    EXPECT_EQ(report::layOut(job, "N", "D").html.find("С предыдущей калибровки"), std::string::npos);
    EXPECT_NE(report::layOut(job, "N", "D", &since).html.find("С предыдущей калибровки"), std::string::npos);
}

TEST(ReportSinceLast, EachQuantityHasItsTableOrWhyNot)
{
    SinceLast since;
    since.module = "TV-1";
    DriftStep voltage;
    voltage.quantity = Quantity::Voltage;
    voltage.previous.startedOn = "2026-01-10T09:00:00";
    voltage.previous.bench = "<bench>";
    voltage.previous.reportNumber = "TARVO-2026-0001";
    voltage.points = {{3, -10.0, 0.0002, 0.0012, 0.0010, 0.002}, {3, 5.0, 0.0, -0.0030, -0.0030, 0.002}};
    DriftStep current;
    current.quantity = Quantity::Current;
    current.previous = voltage.previous;
    current.previous.reportNumber = "";
    current.noStep = NoStep::NoAsLeft;
    since.steps = {voltage, current};

    const std::string html = report::sinceLastSection(since);
    EXPECT_NE(html.find("<h4>Напряжение</h4><p>Предыдущая работа: 2026-01-10 09:00, стенд &lt;bench&gt;, отчёт "
                        "TARVO-2026-0001.</p>"),
              std::string::npos)
        << html;
    // Errors in µV to 1/100 of the limit; a drift beyond the limit stands out.
    EXPECT_NE(html.find("<tr><td>3</td><td>-10.0000</td><td>200</td><td>1200</td><td>1000</td><td>2000</td></tr>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<td style=\"color:#c00000\"><b>-3000</b></td>"), std::string::npos);
    EXPECT_NE(html.find("<h4>Ток</h4><p>Предыдущая работа: 2026-01-10 09:00, стенд &lt;bench&gt;, отчёт —.</p>"
                        "<p>Дрейф не определён: в предыдущей работе модуль откалиброван без поверки после "
                        "калибровки.</p>"),
              std::string::npos)
        << html;

    // A drift that rounds to nothing is shown without a sign.
    since.steps = {voltage};
    since.steps[0].points = {{1, 1.0, 0.0000001, -0.0000001, -0.0000002, 0.002}};
    EXPECT_NE(report::sinceLastSection(since).find("<td>0</td><td>0</td><td>0</td>"), std::string::npos);
}

} // namespace
