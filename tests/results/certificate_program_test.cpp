// What the whole program asks for the certificate, on a seeded module with an
// HP E1412 as reference: the warning on a meter whose calibration has lapsed
// or is not on record, and the question before adjusting a module whose
// quantity has no as-found record.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "panel/lab/report_number.h"
#include "panel/report/report.h"
#include "panel/results/journal.h"
#include "panel/results/report_writer.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

// meterSection: the lab's entry for the E1412, empty for none; no settings
// file at all when labIni is false.
void prepare(bool labIni, const std::string &meterSection)
{
    const std::string folder = testsupport::enterFreshFolder("tarvo-certificate");
    testsupport::useBench(std::string(RESULTS_TEST_DIR) + "/benches/e1412-seeded.yaml");
    if (labIni) {
        fs::create_directories(folder + "/config/tarvo");
        std::ofstream(folder + "/config/tarvo/lab.ini") << "[laboratory]\nname = Лаборатория\n" << meterSection;
    }
    std::ofstream(folder + "/tarvopoints.ini")
        << "[MAXDELTA]\ndU2 = 0.002\ndU10 = 0.002\ndI = 0.02\n[U]\np0 = 1.0\n[I]\np0 = 10.0\n";
}

// A date so many days from today, YYYY-MM-DD, as the lab's file gives it.
std::string daysFromToday(int days)
{
    const auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) + std::chrono::days{days};
    const std::chrono::year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Calibrated a month ago unless said otherwise: within its shortest figures.
std::string meterDue(const std::string &due, const std::string &calibrated = daysFromToday(-30))
{
    return "[meter E1412]\nfamily = hpe1412\nmodel = HP E1412A\nserial = MY1\ncertificate = С-1\n"
           "calibrated = " +
        calibrated + "\ndue = " + due + "\n";
}

// The meter chosen twice in one run: each choice is a selection of its own.
std::string chosenTwice(const std::string &popup)
{
    const std::string answer = popup.empty() ? "" : "expect-popup \"" + popup + "\"\n";
    return "press SI OK\nmenu MNU_SELECT_HP1412\npress SI OK\n" + answer + "menu MNU_SELECT_HP1412\npress SI OK\n" +
        answer + "menu MNU_EXIT\nanswer yes\n";
}

TEST(MeterCalibrationWarning, OncePerSelectionWhenOverdueOrUnknownAndOnlyWithLabSettings)
{
    const struct {
        const char *name;
        bool labIni;
        std::string meter;
        std::string popup; // empty: none may appear
        const char *state; // as the job notes it; empty: not yet noted
    } cases[] = {
        {"overdue", true, meterDue("2020-01-01", "2019-01-01"),
         "Срок калибровки выбранного мультиметра истёк 2020-01-01.\\nПрослеживаемость результатов не "
         "подтверждена; отчёт укажет это.\\nЗаключение о соответствии по его отсчётам не даётся.",
         "overdue"},
        {"not on record", true, "",
         "Сведений о калибровке выбранного мультиметра в настройках лаборатории нет.\\nПрослеживаемость "
         "результатов не подтверждена; отчёт укажет это.",
         "unknown"},
        {"valid", true, meterDue("2099-12-31"), "", "valid"},
        // Without a settings file no lab tracks the meter: scripts of old run as before.
        {"no settings file", false, "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.labIni, c.meter);
        const testsupport::ProgramRun run = testsupport::runProgram(chosenTwice(c.popup));
        ASSERT_EQ(run.stopped, "") << run.transcript;
        EXPECT_EQ(testsupport::countOf(run.transcript, "Эталонный мультиметр"), c.popup.empty() ? 0 : 2)
            << run.transcript;
        EXPECT_EQ(results::journal().header().certificate.meter.calibration, c.state);
    }
}

// Leaving after a calibration: not stored in the module.
const char kLeaveUnstored[] = "expect-popup \"Записать данные в флэш-ППЗУ?\" no\n";

// An automatic verification of one quantity, its cable confirmed and its end
// told; the first of the job is asked the work conditions, left as offered.
std::string verified(bool voltage, bool first = true)
{
    return std::string("tab MP PP\ncheck PP auto_p on\ncheck PP MODE ") + (voltage ? "on" : "off") +
        "\npress PP SET\n" + (first ? "press WC OK\n" : "") + "answer yes\nanswer ok\n";
}

std::string meterCalibrated(int daysAgo, int dueIn)
{
    return "[meter E1412]\nfamily = hpe1412\nmodel = HP E1412A\nserial = MY1\ncertificate = С-1\ncalibrated = " +
        daysFromToday(-daysAgo) + "\ndue = " + daysFromToday(dueIn) + "\naccuracy = published specification\n";
}

// The meter's figures are those of the shortest interval that covers the
// time since its calibration; past its longest, or past the due date, the
// readings are reported with no statement of conformity, said before the run.
TEST(ReferenceInterval, FollowsTheTimeSinceTheCalibrationAndLapsesWithIt)
{
    const struct {
        const char *name;
        int daysAgo, dueIn;
        const char *accuracy; // how the job states it; empty: no statement
        const char *popup;    // told at the meter's choice; empty: nothing
    } cases[] = {
        {"30 days", 30, 300, ", для интервала калибровки 90 дней (с калибровки прошло 30 дн.)", ""},
        {"337 days", 337, 28, ", для интервала калибровки 1 год (с калибровки прошло 337 дн.)", ""},
        {"400 days, not yet due", 400, 30, "",
         "Характеристики точности выбранного мультиметра не охватывают срок с его калибровки: с калибровки эталона "
         "прошло 400 дн., больше, чем охватывают его характеристики точности.\\nЗаключение о соответствии по его "
         "отсчётам не даётся; отчёт укажет это."},
        {"past due", 337, -1, "", "Срок калибровки выбранного мультиметра истёк "},
    };
    std::vector<double> uncertainties;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(true, meterCalibrated(c.daysAgo, c.dueIn));
        const std::string popup = *c.popup ? "expect-popup \"" + std::string(c.popup) + "\"\n" : "";
        const testsupport::ProgramRun run =
            testsupport::runProgram("answer-all \"Не норма\" yes\npress SI OK\nmenu MNU_SELECT_HP1412\npress SI OK\n" +
                                    (std::string(c.popup).ends_with("истёк ") ? std::string("answer ok\n") : popup) +
                                    verified(true) + "menu MNU_EXIT\nanswer yes\n");
        ASSERT_EQ(run.stopped, "") << run.transcript;
        if (std::string(c.popup).ends_with("истёк ")) {
            EXPECT_NE(run.transcript.find(c.popup), std::string::npos) << run.transcript;
        }
        const results::Job &job = results::journal().job();
        ASSERT_EQ(job.series.size(), 1u);
        const std::vector<results::Row> &rows = job.series[0].rows;
        ASSERT_EQ(rows.size(), 16u);
        if (*c.accuracy) {
            EXPECT_TRUE(job.certificate.meter.accuracy.ends_with(c.accuracy)) << job.certificate.meter.accuracy;
            EXPECT_EQ(job.certificate.meter.noStatement, "");
            ASSERT_TRUE(rows[0].expanded);
            uncertainties.push_back(*rows[0].expanded);
        } else {
            EXPECT_NE(job.certificate.meter.noStatement, "");
            for (const results::Row &row : rows) {
                EXPECT_FALSE(row.expanded);
                EXPECT_EQ(row.decision().decision, uncertainty::Decision::NotDecided);
            }
        }
    }
    ASSERT_EQ(uncertainties.size(), 2u);
    EXPECT_GT(uncertainties[1], uncertainties[0]) << "the year's figures are the wider";
}

TEST(AsFoundQuestion, AskedBeforeAdjustingAQuantityNotYetVerifiedOnThisModule)
{
    const std::string question = "на этом модуле в этой работе не проводилась: результаты «как найдено» до "
                                 "подстройки не будут записаны.\\nПродолжить без записи «как найдено»?";
    const struct {
        const char *name;
        std::string before; // what the operator did first
        std::string asked;  // the question's opening; empty: not asked
        const char *answer;
        bool adjusted;
    } cases[] = {
        {"nothing verified, no: back to the sheet", "", "Поверка по току и по напряжению ", "no", false},
        {"nothing verified, yes: calibrated", "", "Поверка по току и по напряжению ", "yes", true},
        {"current verified", verified(false), "Поверка по напряжению ", "yes", true},
        {"voltage verified", verified(true), "Поверка по току ", "no", false},
        {"both verified: not asked", verified(true) + verified(false, false), "", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(true, meterDue("2099-12-31"));
        const std::string ask = c.asked.empty() ? "" : "expect-popup \"" + c.asked + question + "\" " + c.answer + "\n";
        const std::string cables = c.adjusted
            ? "expect-popup \"Подключите кабель для измерения тока мультиметром\" yes\n"
              "expect-popup \"Подключите кабель для измерения напряжения "
              "мультиметром\" yes\n"
            : "";
        const testsupport::ProgramRun run =
            testsupport::runProgram("answer-all \"Не норма\" yes\npress SI OK\nmenu MNU_SELECT_HP1412\npress SI OK\n" +
                                    c.before + "tab MP CP\ncheck CP C_5 on\npress CP CALIBR_AUTO\n" + ask + cables +
                                    "menu MNU_EXIT\nanswer yes\n" + (c.adjusted ? kLeaveUnstored : ""));
        ASSERT_EQ(run.stopped, "") << run.transcript;
        EXPECT_EQ(testsupport::countOf(run.transcript, "Калибровка без записи «как найдено»"), c.asked.empty() ? 0 : 1)
            << run.transcript;
        EXPECT_EQ(results::journal().job().calibrations.empty(), !c.adjusted);
    }
}

TEST(AsFoundQuestion, NeverAskedWithoutLabSettings)
{
    prepare(false, "");
    const testsupport::ProgramRun run = testsupport::runProgram(
        "press SI OK\nmenu MNU_SELECT_HP1412\npress SI OK\ntab MP CP\ncheck CP C_5 on\npress CP CALIBR_AUTO\n"
        "expect-popup \"Подключите кабель для измерения тока мультиметром\" yes\n"
        "expect-popup \"Подключите кабель для измерения напряжения мультиметром\" yes\nmenu MNU_EXIT\nanswer yes\n" +
        std::string(kLeaveUnstored));
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_FALSE(results::journal().job().calibrations.empty());
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The report's text with every run of blanks made one space.
std::string pdfText(const std::string &pdf)
{
    const std::string command = "pdftotext '" + pdf + "' '" + pdf + ".txt'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return std::regex_replace(readFile(pdf + ".txt"), std::regex("\\s+"), " ");
}

// A current run as found whose work conditions are typed as given (in
// `typed`: lines for the WC panel); asked once, though the first start goes
// no further than the cable question; a second series; the report written.
testsupport::ProgramRun conditionsRun(const std::string &typed)
{
    results::installReportWriter(report::writePdf);
    testsupport::ProgramRun run = testsupport::runProgram(
        "answer-all \"Не норма\" yes\npress SI OK\nmenu MNU_SELECT_HP1412\npress SI OK\ntab MP PP\n"
        "check PP auto_p on\ncheck PP MODE off\npress PP SET\n" +
        typed +
        "press WC OK\nanswer no\npress PP SET\nanswer yes\nanswer ok\ncheck PP MODE on\npress PP SET\n"
        "answer yes\nanswer ok\n"
        "menu MNU_SELECT_REPORT\nanswer \"report.pdf\"\nmenu MNU_EXIT\nanswer yes\n");
    results::installReportWriter(nullptr);
    return run;
}

TEST(WorkConditions, AskedOnceBeforeTheFirstSeriesAndGivenInTheReport)
{
    prepare(true, meterDue("2099-12-31"));
    const testsupport::ProgramRun run =
        conditionsRun("expect WC OPERATOR \"\"\nset WC OPERATOR \"Иванов И. И.\"\nset WC TEMPERATURE \"23,4\"\n"
                      "set WC HUMIDITY \"41\"\n");
    ASSERT_EQ(run.stopped, "") << run.transcript;
    const results::Certificate &c = results::journal().job().certificate;
    EXPECT_EQ(c.operatorName, "Иванов И. И.");
    EXPECT_EQ(c.temperature, "23,4");
    EXPECT_EQ(c.humidity, "41");
    ASSERT_EQ(results::journal().job().series.size(), 2U);
    const std::string text = pdfText("report.pdf");
    EXPECT_NE(text.find("температура 23,4 °C, относительная влажность 41 %"), std::string::npos) << text;
    EXPECT_NE(text.find("Поверитель Иванов И. И."), std::string::npos) << text;

    // The next job offers the answers again; left empty, the report says so.
    const std::string state = lab::stateFolder();
    prepare(true, meterDue("2099-12-31"));
    lab::overrideStateFolder(state);
    const testsupport::ProgramRun again =
        conditionsRun("expect WC OPERATOR \"Иванов И. И.\"\nexpect WC TEMPERATURE \"23,4\"\nexpect WC HUMIDITY \"41\"\n"
                      "set WC OPERATOR \"\"\nset WC TEMPERATURE \"\"\nset WC HUMIDITY \"\"\n");
    ASSERT_EQ(again.stopped, "") << again.transcript;
    const std::string empty = pdfText("report.pdf");
    EXPECT_NE(empty.find("температура не указано, относительная влажность не указано"), std::string::npos) << empty;
    EXPECT_NE(empty.find("Поверитель не указано"), std::string::npos) << empty;
}

// A job whose first series is manual: the conditions are asked at its first
// result, before the result's heading reaches the protocol, and at no later
// result, neither of the same series nor of the next.
TEST(WorkConditions, AskedOnceAtTheFirstManualResultAndGivenInTheReport)
{
    prepare(true, meterDue("2099-12-31"));
    results::installReportWriter(report::writePdf);
    const testsupport::ProgramRun run = testsupport::runProgram(
        "answer-all \"Не норма\" yes\npress SI OK\nmenu MNU_SELECT_HP1412\npress SI OK\ntab MP PP\n"
        "check PP MODE on\nset PP U_Z 1.0\npress PP SET\nset PP U_I 1.0005\npress PP INPUT\n"
        "note \"conditions\"\nexpect WC OPERATOR \"\"\nset WC OPERATOR \"Петров П. П.\"\n"
        "set WC TEMPERATURE \"22,8\"\nset WC HUMIDITY \"55\"\npress WC OK\n"
        "note \"second result\"\nset PP U_Z 0.1\npress PP SET\nset PP U_I 0.1003\npress PP INPUT\n"
        "note \"next series\"\ncheck PP MODE off\nset PP U_Z 5.0\npress PP SET\nset PP U_I 5.002\n"
        "press PP INPUT\n"
        "menu MNU_SELECT_REPORT\nanswer \"report.pdf\"\nmenu MNU_EXIT\nanswer yes\n");
    results::installReportWriter(nullptr);
    ASSERT_EQ(run.stopped, "") << run.transcript;
    EXPECT_EQ(testsupport::countOf(run.transcript, "> press WC OK"), 1) << run.transcript;
    // Asked before the first result's lines went to the protocol.
    const std::size_t asked = run.transcript.find("note: conditions");
    const std::size_t heading = run.transcript.find("protocol: канал");
    ASSERT_NE(asked, std::string::npos) << run.transcript;
    EXPECT_LT(asked, heading) << run.transcript;

    const results::Job &job = results::journal().job();
    ASSERT_EQ(job.series.size(), 2U);
    EXPECT_EQ(job.series[0].origin, results::Origin::Manual);
    EXPECT_EQ(job.series[0].rows.size(), 2U);
    EXPECT_EQ(job.series[1].origin, results::Origin::Manual);
    const results::Certificate &c = job.certificate;
    EXPECT_EQ(c.operatorName, "Петров П. П.");
    EXPECT_EQ(c.temperature, "22,8");
    EXPECT_EQ(c.humidity, "55");
    const std::string text = pdfText("report.pdf");
    EXPECT_NE(text.find("температура 22,8 °C, относительная влажность 55 %"), std::string::npos) << text;
    EXPECT_NE(text.find("Поверитель Петров П. П."), std::string::npos) << text;
}

} // namespace
