// The report's section on the drift since the previous calibration, as its
// markup: what it says in each case, every text escaped, and its table of
// two jobs stored in a results database.
#include <gtest/gtest.h>

#include "panel/database/connection.h"
#include "panel/history/history_read.h"
#include "panel/report/report_history.h"
#include "panel/report/report_html.h"
#include "temp_dir.h"
#include "tests/history/fixtures.h"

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
    voltage.current.startedOn = "2026-01-10T15:30:00";
    voltage.points = {{3, -10.0, 0.0002, 0.0012, 0.0010, 0.002}, {3, 5.0, 0.0, -0.0030, -0.0030, 0.002}};
    DriftStep current;
    current.quantity = Quantity::Current;
    current.previous = voltage.previous;
    current.previous.reportNumber = "";
    current.noStep = NoStep::NoAsLeft;
    since.steps = {voltage, current};

    const std::string html = report::sinceLastSection(since);
    EXPECT_NE(html.find("<h4>Напряжение</h4><p>Предыдущая работа: 2026-01-10 09:00, стенд &lt;bench&gt;, отчёт "
                        "TARVO-2026-0001; между работами менее суток: 6 часов.</p>"),
              std::string::npos)
        << html;
    // Errors in µV to 1/100 of the limit; a drift beyond the limit stands out.
    EXPECT_NE(html.find("<tr><td>3</td><td>-10.0000</td><td>200</td><td>1200</td><td>1000</td><td>—</td><td>2000</td>"
                        "<td></td></tr>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<td style=\"color:#c00000\"><b>-3000</b></td><td>—</td><td>2000</td><td "
                        "style=\"color:#c00000\"><b>превышает</b></td>"),
              std::string::npos);
    EXPECT_NE(html.find("<h4>Ток</h4><p>Предыдущая работа: 2026-01-10 09:00, стенд &lt;bench&gt;, отчёт —; время "
                        "между работами неизвестно.</p>"
                        "<p>Дрейф не определён: в предыдущей работе модуль откалиброван без поверки после "
                        "калибровки.</p>"),
              std::string::npos)
        << html;

    // A drift that rounds to nothing is shown without a sign.
    since.steps = {voltage};
    since.steps[0].points = {{1, 1.0, 0.0000001, -0.0000001, -0.0000002, 0.002}};
    EXPECT_NE(report::sinceLastSection(since).find("<td>0</td><td>0</td><td>0</td>"), std::string::npos);
}

// The previous job stored in the database, this one in the journal: the
// drift of each point from unrounded errors, its U from both results' U, the
// days between the jobs, and a drift over the limit marked in words.
TEST(ReportSinceLast, TheDriftTableOfTwoJobs)
{
    constexpr double u = 30e-6;
    fixture::JobBuilder previous("job-a", "2026-01-10T09:00:00");
    previous.by("Иванов", "TARVO-2026-0001")
        .verify("TV-7", Quantity::Voltage,
                {{1, 1.0, 12.4e-6, 0.002}, {2, 1.0, -0.0010, 0.002}, {3, 1.0, 0.0001, 0.002}});
    previous.job.series[0].rows[0].expanded = u;
    previous.job.series[0].rows[1].expanded = u;
    fixture::JobBuilder current("job-b", "2026-12-16T09:00:00");
    current.verify("TV-7", Quantity::Voltage,
                   {{1, 1.0, 12.6e-6, 0.002}, {2, 1.0, 0.0015, 0.002}, {3, 1.0, 0.0002, 0.002}});
    for (results::Row &row : current.job.series[0].rows)
        row.expanded = row.channel == 2 ? 40e-6 : u;
    TempDir dir;
    const std::unique_ptr<db::Connection> connection = db::openSqlite(dir.file("results.db"));
    fixture::store(*connection, {previous});

    const std::string html = report::sinceLastSection(history::sinceLastCalibration(*connection, current.job, ""));
    EXPECT_NE(html.find("Предыдущая работа: 2026-01-10 09:00, стенд bench-1, отчёт TARVO-2026-0001; между работами "
                        "340 дней.</p>"),
              std::string::npos)
        << html;
    for (const char *row : {
             // 12.4 and 12.6 would both round to U's last digit as 12 and 13 with a drift of 0.
             "<tr><td>1</td><td>1.0000</td><td>12.4</td><td>12.6</td><td>0.2</td><td>42</td><td>2000</td><td></td></"
             "tr>",
             "<tr><td>2</td><td>1.0000</td><td>-1000</td><td>1500</td><td style=\"color:#c00000\"><b>2500</b></td>"
             "<td>50</td><td>2000</td><td style=\"color:#c00000\"><b>превышает</b></td></tr>",
             // Without the earlier result's U, the drift has none.
             "<tr><td>3</td><td>1.0000</td><td>100</td><td>200</td><td>100</td><td>—</td><td>2000</td><td></td></tr>",
         })
        EXPECT_NE(html.find(row), std::string::npos) << row << "\n" << html;
}

} // namespace
