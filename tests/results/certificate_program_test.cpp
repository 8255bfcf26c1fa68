// What the whole program asks for the certificate, on a seeded module with an
// HP E1412 as reference: the warning on a meter whose calibration has lapsed
// or is not on record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "panel/results/journal.h"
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
}

std::string meterDue(const std::string &due)
{
    return "[meter E1412]\nfamily = hpe1412\nmodel = HP E1412A\nserial = MY1\ncertificate = С-1\n"
           "calibrated = 2019-01-01\ndue = " +
        due + "\n";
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
        {"overdue", true, meterDue("2020-01-01"),
         "Срок калибровки выбранного мультиметра истёк 2020-01-01.\\nПрослеживаемость результатов не "
         "подтверждена; отчёт укажет это.",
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

} // namespace
