// The calibration sheet in the whole program, driven by a scripted operator
// on the simulated bench, with the waits on a virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "interfaces/visa.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell/shell.h"
#include "platform/core/clock.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "sim/instruments/bench_control.h"
#include "tests/calibration/virtual_time.h"
#include "panel/lab/report_number.h"
#include "tests/support/failing_visa.h"
#include "tests/support/program_run.h"

namespace {

const char kModule[] = "VXI0::8::INSTR";

// A word of the module's EEPROM; 0xDEAD when the bench has no such module.
uint16_t eepromWord(unsigned address) { return tv::sim::peekEeprom(kModule, address).value_or(0xDEAD); }

const char kOpen[] = R"(
pick SI LIST 0
)";

const char kQuit[] = R"(
press MP EXIT
expect-popup "Завершить работу с ТАРВО?" yes
)";

// Channel 2, range 0, point 1 measured as 9.7 mA.
const char kCalibratePoint[] = R"(
set CP CHAN 2
cell CP TABLE 1 1
press CP CALIBR
set VP OUTPUT 9.7
press VP COMMANDBUTTON
expect-cell CP TABLE 1 2 9.7
)";

const char kWriteFlash[] = R"(
press CP FALSH
expect-popup "Записать данные в флэш-ППЗУ?" yes
)";

// One start of the program to its end; the transcript of what the operator
// saw.
std::string runProgram(const std::string &script, int failAt = 0)
{
    testsupport::FlashFailingOperator op(script, failAt);
    const testsupport::ProgramRun run = testsupport::runScriptedOperator(op);
    if (!run.stopped.empty())
        ADD_FAILURE() << run.stopped << "\n" << run.transcript;
    EXPECT_EQ(run.returned, 0) << ui::lastErrorText();
    EXPECT_TRUE(run.scriptFinished) << run.transcript;
    return run.transcript;
}

const char kSecondStart[] = "CALIB_SECOND_START";

class BenchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarvo-calib-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        stateDir_ = pattern;
        ASSERT_EQ(chdir(pattern), 0); // the program's files go to its working folder
        tv::sim::useBench(CALIB_BENCH_FILE, stateDir_);
        // The results database and the report counter stay here too.
        lab::overrideStateFolder(stateDir_);
        calibtest::installVirtualClock();
        testsupport::installFailingVisa();
    }
    void TearDown() override
    {
        if (stateDir_.empty())
            return;
        testsupport::removeFailingVisa();
        std::filesystem::remove_all(stateDir_);
    }

    std::string run(const std::string &script, int failAt = 0) { return runProgram(script, failAt); }

    // A point calibrated, its write cut by a VISA failure at word 300 of the
    // image (in the middle of its address bits), and the program left without
    // storing it.
    std::string writeCutAtWord300ThenLeave()
    {
        return run(std::string(kOpen) + kCalibratePoint + kWriteFlash + R"(
press MP EXIT
expect-popup "Завершить работу с ТАРВО?" yes
expect-popup "Записать данные в флэш-ППЗУ?" no
)",
                   15 + 300 * 31 + 8);
    }

    // Starts the program again in a new process on the same bench and state:
    // this test program, running only SecondStart.Run with the given script.
    int startAgain(const std::string &script)
    {
        const std::string file = stateDir_ + "/second-start.script";
        std::ofstream(file) << script;
        const pid_t child = fork();
        if (child == 0) {
            setenv(kSecondStart, file.c_str(), 1);
            const char *args[] = {"/proc/self/exe", "--gtest_filter=SecondStart.Run", nullptr};
            execv("/proc/self/exe", const_cast<char *const *>(args));
            _exit(127);
        }
        int status = -1;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static uint16_t word(unsigned address) { return eepromWord(address); }

    std::string stateDir_;
};

} // namespace

TEST_F(BenchRun, WrittenPointIsThereAtTheNextStart)
{
    run(std::string(kOpen) + kCalibratePoint + kWriteFlash + "expect MP MSG \"\"\n" + kQuit);
    EXPECT_EQ(word(0), 0xF141); // the tag, low word first
    EXPECT_EQ(startAgain(std::string(kOpen) + "set CP CHAN 2\nexpect-cell CP TABLE 1 2 9.7\n" + kQuit), 0);
}

namespace {

// A double of the record as the EEPROM holds it, low word first.
double imageDouble(unsigned recordOffset)
{
    const unsigned first = (recordOffset - 0x188) / 2;
    uint64_t bits = 0;
    for (unsigned n = 0; n < 4; ++n)
        bits |= static_cast<uint64_t>(eepromWord(first + n)) << (16 * n);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// point[ch][0][i] of the record.
unsigned currentPointOffset(int ch, int i) { return 0x190 + (ch * 3 * 4 + i) * 8; }

} // namespace

TEST_F(BenchRun, AutomaticCalibrationTakesNearReadingsAndSkipsFarOnes)
{
    run(std::string(kOpen) + R"(
menu MNU_SELECT_HP1412
press SI OK
check CP C_3 on
check CP C_4 on
press CP CALIBR_AUTO
expect-popup "Подключите кабель для измерения тока мультиметром" yes
expect-popup "Подключите кабель для измерения напряжения мультиметром" no
)" + kWriteFlash +
        kQuit);
    // Channel 3 reads 9.3 mA for 9.8: taken, with the record's inverted sign.
    EXPECT_NEAR(imageDouble(currentPointOffset(2, 0)), -9.3, 1e-3);
    // At 0.05 mA its limit of -0.45 mA is what flows: the other sign than the
    // point, skipped; at -0.05 mA -0.55 mA flows, taken.
    EXPECT_DOUBLE_EQ(imageDouble(currentPointOffset(2, 1)), -0.05);
    EXPECT_NEAR(imageDouble(currentPointOffset(2, 2)), 0.55, 1e-3);
    // Channel 4 reads 8.32 mA for 9.8: skipped, the default stays.
    EXPECT_DOUBLE_EQ(imageDouble(currentPointOffset(3, 0)), -9.8);
    EXPECT_DOUBLE_EQ(imageDouble(currentPointOffset(3, 1)), -0.05);
}

// The second start of a test above; on its own it has nothing to do.
TEST(SecondStart, Run)
{
    const char *file = std::getenv(kSecondStart);
    if (!file)
        GTEST_SKIP() << "runs only as the second start of another test";
    std::ifstream in(file);
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A new start chooses its bench again: the same one, with the state the script sits beside.
    tv::sim::useBench(CALIB_BENCH_FILE, std::filesystem::path(file).parent_path().string());
    lab::overrideStateFolder(std::filesystem::path(file).parent_path().string());
    calibtest::installVirtualClock();
    runProgram(script);
}

TEST_F(BenchRun, LeavingWithUnwrittenChangesOffersTheWrite)
{
    run(std::string(kOpen) + kCalibratePoint + R"(
press MP EXIT
expect-popup "Завершить работу с ТАРВО?" yes
expect-popup "Записать данные в флэш-ППЗУ?" no
)");
    // Nothing was written: the next start shows the fresh record's defaults,
    // and with nothing changed there is no second question on the way out.
    EXPECT_EQ(startAgain(std::string(kOpen) + R"(
expect-cell CP TABLE 1 2 9.8
expect-cell CP TABLE 2 2 0.05
expect-cell CP TABLE 3 2 -0.05
expect-cell CP TABLE 4 2 -9.8
set CP DIAP 2
expect-cell CP TABLE 2 1 3.1
expect-cell CP TABLE 2 2 3.1
set CP DIAP 3
expect-cell CP TABLE 1 1 5
expect-cell CP TABLE 1 2 0.883
expect-cell CP TABLE 2 2 0.883
expect-cell CP TABLE 3 2 0.883
expect-cell CP TABLE 4 2 0.883
)" + kQuit),
              0);
}

TEST_F(BenchRun, FailedWriteIsReportedAndLeavesTheMemoryProtected)
{
    const std::string transcript = writeCutAtWord300ThenLeave();
    // The last status line of the write is the failure, not the cleared line.
    std::istringstream lines(transcript);
    std::string line, lastStatus;
    bool writing = false;
    while (std::getline(lines, line)) {
        if (line.find("Идет запись коэффициентов во флэш") != std::string::npos)
            writing = true;
        if (writing && line.rfind("status: ", 0) == 0)
            lastStatus = line;
        if (line.find("press MP EXIT") != std::string::npos)
            break;
    }
    EXPECT_NE(lastStatus, "");
    EXPECT_NE(lastStatus, "status: \"\"");
    EXPECT_EQ(word(0), 0xF141);
    for (unsigned n = 300; n < 984; ++n)
        ASSERT_EQ(word(n), 0xFFFF) << n;

    // A write command without a new enable must not reach the memory.
    ViSession rm = 0, vi = 0;
    ASSERT_GE(viOpenDefaultRM(&rm), 0);
    ASSERT_GE(viOpen(rm, kModule, VI_NULL, 0, &vi), 0);
    ViUInt16 ctl = 0;
    ASSERT_GE(viIn16(vi, VI_A16_SPACE, 4, &ctl), 0);
    viOut16(vi, VI_A16_SPACE, 4, ctl | 0x40);
    const unsigned address = 500, data = 0x1234;
    auto bit = [&](int b) { viOut16(vi, VI_A16_SPACE, 8, b ? 0xFFF1 : 0xFFF0); };
    bit(1), bit(0), bit(1);
    for (int i = 9; i >= 0; --i)
        bit((address >> i) & 1);
    for (int i = 0; i < 16; ++i)
        bit((data >> i) & 1);
    viOut16(vi, VI_A16_SPACE, 4, ctl & 0xFFBF);
    Delay(0.011);
    viClose(vi);
    viClose(rm);
    EXPECT_EQ(word(address), 0xFFFF);
}

namespace {

const char kDamagedImage[] = "Калибровка во флэш-ППЗУ модуля повреждена (метка или контрольная сумма)\\n"
                             "и не использована. Действуют коэффициенты по умолчанию.";
const char kBlankMemory[] = "status: \"Флэш-ППЗУ модуля не записано: модуль не калиброван, действуют коэффициенты по "
                            "умолчанию.\"";

} // namespace

// Power lost in the middle of a write leaves an image with a wrong checksum:
// the next session says so instead of quietly using defaults; a whole write
// puts an end to it.
TEST_F(BenchRun, AnInterruptedWriteIsToldAtTheNextStartAndAWholeOneEndsIt)
{
    const std::string transcript = writeCutAtWord300ThenLeave();
    EXPECT_NE(transcript.find(kBlankMemory), std::string::npos) << "a fresh module" << transcript;

    EXPECT_EQ(startAgain(std::string(kOpen) + "expect-popup \"" + kDamagedImage + "\"\n" +
                         "set CP CHAN 2\nexpect-cell CP TABLE 1 2 9.8\n" + kWriteFlash + kQuit),
              0);
    // No pop-up and no note: the script would stop at either.
    EXPECT_EQ(startAgain(std::string(kOpen) + "expect MP MSG \"\"\n" + kQuit), 0);
}

// Channel 3 delivers 0.5 mA too little, channel 4 also 10 % less: the
// readings of their small current points have the other sign, and channel 4's
// 9.8 mA is too far off. Those points are not stored and are named; no point
// of the verification gets worse than it was as found.
TEST_F(BenchRun, AutomaticCalibrationNeverMakesAPointWorse)
{
    const char kVerifyBoth[] = R"(
tab MP PP
check PP MODE off
press PP SET
expect-popup "Подключите кабель для измерения тока" yes
check PP MODE on
press PP SET
expect-popup "Подключите кабель для измерения напряжения" yes
)";
    const std::string transcript = run(std::string(kOpen) + R"(
menu MNU_SELECT_HP1412
press SI OK
answer-all "Не норма" yes
answer-all "ТАРВО" ok
tab MP PP
check PP auto_p on
)" + kVerifyBoth + R"(
tab MP CP
check CP C_ALL on
press CP CALIBR_AUTO
expect-popup "Подключите кабель для измерения тока мультиметром" yes
expect-popup "Подключите кабель для измерения напряжения мультиметром" yes
)" + kVerifyBoth + R"(
press MP EXIT
expect-popup "Завершить работу с ТАРВО?" yes
expect-popup "Записать данные в флэш-ППЗУ?" no
)");
    EXPECT_NE(transcript.find("status: \"Калибровка: не записаны — канал 3: 0.05 мА (отсчёт другого "
                              "знака); канал 4: 9.8 мА (отсчёт далёк от номинала), 0.05 мА (отсчёт "
                              "другого знака).\""),
              std::string::npos)
        << transcript;

    struct Series {
        int table;
        int steps; // points × 16 channels
        double limit;
    };
    for (const Series &s : {Series{PP_TABLE_I, 8 * 16, 0.02}, Series{PP_TABLE_U, 12 * 16, 0.002}}) {
        int rows = 0;
        ui::GetNumTableRows(hPP, s.table, &rows);
        ASSERT_EQ(rows, 2 * s.steps);
        int failedAsFound = 0;
        for (int row = 1; row <= s.steps; ++row) {
            double before = 0.0, after = 0.0;
            ASSERT_EQ(ui::GetTableCellVal(hPP, s.table, ui::MakePoint(4, row), &before), 0);
            ASSERT_EQ(ui::GetTableCellVal(hPP, s.table, ui::MakePoint(4, s.steps + row), &after), 0);
            failedAsFound += std::fabs(before) > s.limit;
            EXPECT_LE(std::fabs(after), std::fabs(before) + 5e-4) << "row " << row;
        }
        if (s.table == PP_TABLE_I) {
            EXPECT_GT(failedAsFound, 0) << "channels 3 and 4 fail as found";
        }
    }
}

// Both phases of the automatic calibration are one progress: its count never
// goes back at the voltage phase and reaches the whole once.
TEST_F(BenchRun, AutomaticCalibrationShowsOneProgressForBothPhases)
{
    const std::string transcript = run(std::string(kOpen) + R"(
menu MNU_SELECT_HP1412
press SI OK
check CP C_ALL on
press CP CALIBR_AUTO
expect-popup "Подключите кабель для измерения тока мультиметром" yes
expect-popup "Подключите кабель для измерения напряжения мультиметром" yes
)" + kWriteFlash + kQuit);
    const std::regex line(R"(progress: Калибровка по (току|напряжению): (\d+) из (\d+) )");
    int last = 0, total = 0, whole = 0;
    bool sawVoltage = false;
    for (std::sregex_iterator it(transcript.begin(), transcript.end(), line), end; it != end; ++it) {
        const int done = std::stoi((*it)[2]);
        const int of = std::stoi((*it)[3]);
        if (total == 0)
            total = of;
        EXPECT_EQ(of, total) << it->str();
        EXPECT_GT(done, last) << it->str();
        last = done;
        whole += done == of ? 1 : 0;
        sawVoltage = sawVoltage || (*it)[1] == "напряжению";
    }
    EXPECT_TRUE(sawVoltage) << transcript;
    EXPECT_EQ(whole, 1) << transcript;
}
