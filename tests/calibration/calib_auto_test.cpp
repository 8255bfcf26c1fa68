// Automatic calibration against the multimeter.
#include "tests/calibration/calib_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "panel/resources/p_tarvo.h"
#include "platform/ui/ui.h"

namespace {

// Questions and pop-ups are recorded as the title, a bar and the text, so both parts must match
// byte for byte. The test compares these with the operator log in the order asked: current first,
// then voltage.
const char kCurrentQ[] = "Калибровка|Подключите кабель для измерения тока мультиметром";
const char kVoltageQ[] = "Калибровка|Подключите кабель для измерения напряжения мультиметром";
const char kWait[] = "show \r\nПодождите\r\n Идет калибровка\r\n";

// Index is the channel number minus one: box 9 is kBoxes[8]. The order matters, because tick() and
// the box tests find a channel's control by position.
const int kBoxes[16] = {CP_C_1, CP_C_2,  CP_C_3,  CP_C_4,  CP_C_5,  CP_C_6,  CP_C_7,  CP_C_8,
                        CP_C_9, CP_C_10, CP_C_11, CP_C_12, CP_C_13, CP_C_14, CP_C_15, CP_C_16};

} // namespace

// Drives calibrate() through the panel's boxes, the scripted operator answers and the fake module
// behind m(), then checks what the run left behind: the Calc record, the unsaved flag, the driver
// call log and the notices. A test has to set the boxes, the answers and any fault before it calls
// calibrate().
class AutoCalibration : public CalibSheet {
protected:
    // Channels count from 1 to 16 here, while Calc and calibr_in count from 0; nothing checks the
    // range. It only sets the value, so a test that needs the box's callback must also call
    // commit().
    void tick(int chan, int on = 1) { ui::SetCtrlVal(hCP, kBoxes[chan - 1], on); }
    int box(int control)
    {
        // Starts at a value that is neither on nor off, so a read that leaves it untouched cannot
        // pass for either state.
        int on = -1;
        ui::GetCtrlVal(hCP, control, &on);
        return on;
    }
    int configsOf(int chan)
    {
        int n = 0;
        // The comparison adds 1 or 0, so this counts the outputs configured for one channel: 12
        // after a full run, 4 for current and 8 for voltage.
        for (const auto &c : m().configs)
            n += c.chan == chan;
        return n;
    }
};

TEST_F(AutoCalibration, NoChannelSelectedOnlyResets)
{
    EXPECT_EQ(calibrate(shellState.vi), 0);
    // A single reset, not the pair a run with questions makes: with nothing ticked the run returns
    // before its closing reset, and without asking for a cable.
    EXPECT_EQ(m().calls, std::vector<std::string>{"reset"});
    EXPECT_TRUE(op.questions.empty());
    EXPECT_EQ(m().notices, std::vector<std::string>{"hide"});
}

TEST_F(AutoCalibration, AllBoxCalibratesEveryChannelEvenWithTheirBoxesOff)
{
    ui::SetCtrlVal(hCP, CP_C_ALL, 1);
    // Answers are taken in the order of the questions: the first is for the current phase, the
    // second for the voltage phase.
    op.answers = {1, 1};
    EXPECT_EQ(calibrate(shellState.vi), 0);
    for (int chan = 1; chan <= 16; ++chan)
        EXPECT_EQ(configsOf(chan), 12) << chan;
    EXPECT_EQ(unsavedFlag, 1);
}

TEST_F(AutoCalibration, DecliningBothQuestionsChangesNothing)
{
    tick(3);
    const CalcRecord before = *Calc;
    op.answers = {0, 0};
    EXPECT_EQ(calibrate(shellState.vi), -1);
    // A refused current phase does not end the run; the voltage question still follows, and only
    // then does the closing reset come.
    EXPECT_EQ(op.questions, (std::vector<std::string>{kCurrentQ, kVoltageQ}));
    EXPECT_EQ(m().calls, (std::vector<std::string>{"reset", "reset"}));
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): untouched means the same bytes
    EXPECT_EQ(std::memcmp(&before, Calc, sizeof before), 0);
    EXPECT_EQ(unsavedFlag, 0);
}

TEST_F(AutoCalibration, DecliningVoltageKeepsTheCurrentPoints)
{
    tick(2);
    // Readings 1% high are near enough to be stored, yet differ from the starting values, so a
    // stored point can be told from an untouched one.
    m().output = [](int, double set) { return set * 1.01; };
    op.answers = {1, 0};
    EXPECT_EQ(calibrate(shellState.vi), -1);
    // Current points are stored with the sign reversed: the 9.8 output reads 9.898 and is kept as
    // -9.898. The voltage point on the next line still has its starting value, since that phase
    // was declined.
    EXPECT_NEAR(Calc->point[1][0][0], -9.8 * 1.01, 1e-12);
    EXPECT_DOUBLE_EQ(Calc->point[1][1][0], 2.0);
    EXPECT_EQ(m().calls.back(), "reset");
    EXPECT_EQ(m().notices.back(), "hide");
}

TEST_F(AutoCalibration, CallsTheDriverAndMultimeterInOrder)
{
    tick(4);
    op.answers = {1, 1};
    ASSERT_EQ(calibrate(shellState.vi), 0);
    EXPECT_EQ(op.questions, (std::vector<std::string>{kCurrentQ, kVoltageQ}));
    EXPECT_EQ(m().meterFunctions, (std::vector<int>{7, 5}));
    // Four range entries stand against twelve outputs, so the range is not set anew for each
    // reading.
    EXPECT_EQ(m().meterRanges, (std::vector<double>{10.0, 10.0, 0.1, 10.0}));
    // Each row starts with the channel. In the four current rows the second value is the point and
    // the third is 9.9 with the point's sign; in the eight voltage rows the third is the point and
    // the second is 1.0 with its sign.
    const std::vector<fake::Config> expected = {{4, 9.8, 9.9, 1},    {4, 0.05, 9.9, 1},  {4, -0.05, -9.9, 1},
                                                {4, -9.8, -9.9, 1},  {4, 1.0, 2.0, 1},   {4, 1.0, 0.05, 1},
                                                {4, -1.0, -0.05, 1}, {4, -1.0, -2.0, 1}, {4, 1.0, 9.8, 1},
                                                {4, 1.0, 3.1, 1},    {4, -1.0, -3.1, 1}, {4, -1.0, -9.8, 1}};
    EXPECT_EQ(m().configs, expected);
    std::vector<std::string> calls{"reset"};
    // Each output is switched off before the next one is configured, so no two are on together.
    // The two resets frame the whole run, not each phase.
    for (int n = 0; n < 12; ++n)
        calls.insert(calls.end(), {"config", "switch 4 1", "switch 4 0"});
    calls.push_back("reset");
    EXPECT_EQ(m().calls, calls);
    EXPECT_EQ(m().notices, (std::vector<std::string>{kWait, "hide", kWait, "hide"}));
    EXPECT_EQ(chanOn, 0);
    EXPECT_EQ(chanPending, 1);
}

TEST_F(AutoCalibration, StoresEachPointWithTheCodeOfItsOwnOutput)
{
    tick(1);
    tick(16);
    op.answers = {1, 1};
    ASSERT_EQ(calibrate(shellState.vi), 0);
    // The fake numbers each output's codes after its config call.
    int call = 0;
    // The loops repeat the order of the run: point outside, channel inside. Channel 1 point 1 is
    // call 1, channel 16 point 1 is call 2, and channel 16 point 2 is call 4 with code 1004.
    // Swapping the loops would pair codes with the wrong points.
    for (int i = 0; i < 4; ++i)
        for (int ch : {0, 15}) {
            ++call;
            EXPECT_EQ(Calc->code[ch][0][i], 1000 + call);
            EXPECT_NEAR(Calc->point[ch][0][i], -calibr_in[ch][0][i], 1e-12);
        }
    // The count carries on from the 8 current outputs, so the first voltage code expected is 30009
    // and the last, after 16 more outputs, is 30024.
    for (int r = 1; r < 3; ++r)
        for (int i = 0; i < 4; ++i)
            for (int ch : {0, 15}) {
                ++call;
                EXPECT_EQ(Calc->code[ch][r][i], 30000 + call);
            }
}

struct Acceptance {
    // The range counts from 0, with 0 for current and 1 and 2 for voltage, but the point counts
    // from 1, hence the minus one wherever it is used as an index.
    int range, point;
    double measured; // mA or V
    bool stored;
};

// Each Acceptance case runs as a test of its own on a fresh fixture, so a point stored by one case
// cannot affect the next.
class Reading : public AutoCalibration, public testing::WithParamInterface<Acceptance> {};

TEST_P(Reading, IsStoredOnlyNearTheNominal)
{
    const Acceptance c = GetParam();
    tick(6);
    const double nominal = calibr_in[5][c.range][c.point - 1];
    // Exact comparison works because the set value comes from the same table. Some nominals occur
    // in two phases: 0.05 is both a current and a voltage point, so the substituted reading turns
    // up in both, and the checks look only at the case's own range and point.
    m().output = [&](int, double set) { return set == nominal ? c.measured : set; };
    const double before = Calc->point[5][c.range][c.point - 1];
    const uint16_t codeBefore = Calc->code[5][c.range][c.point - 1];
    op.answers = {1, 1};
    ASSERT_EQ(calibrate(shellState.vi), 0);
    // Only range 0 is stored with the sign reversed: a reading of 9.3 on current point 1 is
    // expected as -9.3, while 3.9 on a voltage point stays 3.9.
    const double stored = c.range == 0 ? -c.measured : c.measured;
    if (c.stored) {
        EXPECT_NEAR(Calc->point[5][c.range][c.point - 1], stored, 1e-12);
        EXPECT_NE(Calc->code[5][c.range][c.point - 1], codeBefore);
    } else {
        // A rejected reading must leave point and code alone together; a new code beside an old
        // point would be a pair that was never measured.
        EXPECT_DOUBLE_EQ(Calc->point[5][c.range][c.point - 1], before);
        EXPECT_EQ(Calc->code[5][c.range][c.point - 1], codeBefore);
    }
}

// A current reading of the other sign than its point is never stored (zero
// has either sign), nor one that would put the range's points out of the
// order the conversion relies on.
INSTANTIATE_TEST_SUITE_P(Cases, Reading,
                         testing::Values(Acceptance{0, 1, 9.3, true}, Acceptance{0, 1, 8.7, false},
                                         Acceptance{0, 2, -0.9, false}, Acceptance{0, 2, -0.45, false},
                                         Acceptance{0, 2, 0.0, true}, Acceptance{0, 3, -0.55, true},
                                         Acceptance{0, 4, -8.7, false}, Acceptance{1, 1, -2.0, false},
                                         Acceptance{1, 1, 3.9, true}, Acceptance{1, 2, 0.099, true},
                                         Acceptance{2, 3, -6.3, false}, Acceptance{2, 1, 3.0, false},
                                         Acceptance{2, 2, 9.9, false}, Acceptance{1, 2, -0.04, false}));

TEST_F(AutoCalibration, PointsNotStoredAreNamedWhenTheRunEnds)
{
    tick(6);
    tick(2);
    // Channel 6 reads 8.7 at 9.8 in both phases, but only the current point is refused: 1.1 off is
    // too far in mA and still accepted in V. The wrong sign at 0.05 is refused in both phases.
    m().output = [](int chan, double set) {
        if (chan == 6 && set == 0.05)
            return -0.45; // across zero, in mA and in V
        if (chan == 6 && set == 9.8)
            return 8.7; // too far off
        if (chan == 2 && set == 2.0)
            return 0.04; // range 1: would fall below 0.05
        return set;
    };
    op.answers = {1, 1};
    ASSERT_EQ(calibrate(shellState.vi), 0);
    // Channels are listed in rising order and, within a channel, current points before voltage
    // points. Refused points do not fail the run, which still returns 0.
    EXPECT_EQ(message(),
              "Калибровка: не записаны — канал 2: 2 В (нарушил бы порядок точек); канал 6: "
              "9.8 мА (отсчёт далёк от номинала), 0.05 мА (отсчёт другого знака), 0.05 В (отсчёт "
              "другого знака).");
    EXPECT_DOUBLE_EQ(Calc->point[5][0][1], -0.05);
    EXPECT_DOUBLE_EQ(Calc->point[1][1][0], 2.0);
}

TEST_F(AutoCalibration, ADeclinedVoltagePhaseStillNamesTheCurrentPointsNotStored)
{
    tick(6);
    m().output = [](int, double set) { return set == 0.05 ? -0.45 : set; };
    op.answers = {1, 0};
    EXPECT_EQ(calibrate(shellState.vi), -1);
    // The same reading would also be refused at 0.05 V, but that phase never ran, so only the
    // current point is named.
    EXPECT_EQ(message(), "Калибровка: не записаны — канал 6: 0.05 мА (отсчёт другого знака).");
}

// The points and codes of two records are the same bytes (the driver's
// last applied codes beside them are its scratch).
bool sameTables(const CalcRecord &a, const CalcRecord &b)
{
    // Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 count as different.
    return std::memcmp(a.point, b.point, sizeof a.point) == 0 && std::memcmp(a.code, b.code, sizeof a.code) == 0;
}

// A failure part way takes the whole run back, as a stop does: nothing of an
// unfinished calibration may reach a flash write.
TEST_F(AutoCalibration, FailingConfigEndsWithItsMessageAndTakesTheRunBack)
{
    tick(1);
    tick(2);
    m().output = [](int, double set) { return set * 1.02; };
    // Channels alternate within each point, so the calls go channel 1 point 1, channel 2 point 1,
    // channel 1 point 2, channel 2 point 2. Three outputs have been measured by then, and none may
    // remain in the record.
    m().failAt["config"] = 4; // channel 2, point 2 of the current phase
    op.answers = {1};
    const CalcRecord before = *Calc;
    EXPECT_EQ(calibrate(shellState.vi), fake::kFailure);
    const std::string failure = "tarvodrv_config driver status " + std::to_string(fake::kFailure);
    EXPECT_EQ(message(), failure);
    // The pop-up lands in the same log as the questions, as its last entry.
    EXPECT_EQ(op.questions.back(),
              "Калибровка|Автоматическая калибровка прервана: " + failure +
                  "\nКоэффициенты не изменены: точки этой калибровки не записаны.");
    EXPECT_TRUE(sameTables(before, *Calc));
    EXPECT_EQ(unsavedFlag, 0);
    EXPECT_EQ(m().calls.back(), "reset");
    EXPECT_EQ(m().notices.back(), "hide");
}

// Whatever fails, and in either phase, the record and the unsaved flag are
// as before the run and the pop-up names the failure.
TEST_F(AutoCalibration, AFailedReadingTakesBackEveryPointOfTheRun)
{
    struct Case {
        const char *failing;
        int at;
        double reading; // what the meter gives for the failing point's set value
        const char *told;
    };
    const double nan = std::nan("");
    for (const Case &c :
         {Case{"measureI", 3, 0.0, "мультиметр не дал отсчёта"}, Case{"measureU", 5, 0.0, "мультиметр не дал отсчёта"},
          Case{"measSetURange", 2, 0.0, "мультиметр не дал отсчёта"},
          Case{"", 0, nan, "отсчёт мультиметра не является конечным числом"},
          Case{"", 0, HUGE_VAL, "отсчёт мультиметра не является конечным числом"}}) {
        // Each case needs a fresh module, and Calc must point at its record before initCalc()
        // fills in the starting values. The flag is cleared as well, or one case's leftover would
        // be blamed on the next.
        fake::resetModule();
        Calc = &m().record;
        initCalc();
        unsavedFlag = 0;
        tick(1);
        if (*c.failing)
            m().failAt[c.failing] = c.at;
        // Every point lands near its nominal and would be stored, but the
        // second current point reads c.reading.
        m().output = [&](int, double set) { return set == 0.05 && !*c.failing ? c.reading : set * 1.01; };
        const CalcRecord before = *Calc;
        op.questions.clear();
        op.answers = {1, 1};
        // Only the sign is checked, since a reading that is not finite comes without a failing
        // driver or meter call to supply a status.
        EXPECT_LT(calibrate(shellState.vi), 0) << c.told;
        EXPECT_TRUE(sameTables(before, *Calc)) << c.failing << c.reading;
        EXPECT_EQ(unsavedFlag, 0) << c.failing << c.reading;
        ASSERT_FALSE(op.questions.empty());
        EXPECT_EQ(op.questions.back(),
                  std::string("Калибровка|Автоматическая калибровка прервана: ") + c.told +
                      "\nКоэффициенты не изменены: точки этой калибровки не записаны.");
    }
}

TEST_F(AutoCalibration, FailingSwitchEndsWithItsMessage)
{
    tick(1);
    // Each output makes two switch calls, on and then off, so the second call belongs to the first
    // point.
    m().failAt["switch"] = 2; // switching the first output off
    op.answers = {1};
    EXPECT_EQ(calibrate(shellState.vi), fake::kFailure);
    EXPECT_EQ(message(), "tarvodrv_switch driver status " + std::to_string(fake::kFailure));
    EXPECT_EQ(m().calls.back(), "reset");
}

TEST_F(AutoCalibration, FailingResetAtTheStartEndsAtOnce)
{
    tick(1);
    m().failAt["reset"] = 1;
    EXPECT_EQ(calibrate(shellState.vi), fake::kFailure);
    EXPECT_EQ(message(), "tarvodrv_reset driver status " + std::to_string(fake::kFailure));
    EXPECT_TRUE(op.questions.empty());
    EXPECT_TRUE(m().configs.empty());
}

// The reset at the end failing: the outputs are switched off by themselves;
// when that fails too, the operator is told that an output is still live.
TEST_F(AutoCalibration, AFailedResetAtTheEndStillSwitchesTheOutputsOffOrSaysSo)
{
    for (const bool switchFails : {false, true}) {
        fake::resetModule();
        Calc = &m().record;
        initCalc();
        op.questions.clear();
        tick(1);
        // The first reset opens the run; the second is the closing one.
        m().failAt["reset"] = 2;
        if (switchFails)
            m().failAt["switch"] = 9; // after the current phase's 4 points, on and off
        op.answers = {1, 0};
        // The result is still that of the declined question: the failing closing reset does not
        // replace it.
        EXPECT_EQ(calibrate(shellState.vi), -1);
        EXPECT_EQ(m().calls.back(), "switch 0 0") << switchFails;
        const std::string told = "Калибровка|Выходы ТАРВО не отключены:\n" + driverText(fake::kFailure);
        // Counted rather than compared with the last entry, because the pop-up must appear exactly
        // once when switching off fails and not at all when it succeeds.
        EXPECT_EQ(std::count(op.questions.begin(), op.questions.end(), told), switchFails ? 1 : 0) << switchFails;
    }
}

TEST_F(AutoCalibration, WarningFromResetIsShownAndTheRunGoesOn)
{
    tick(1);
    // A positive status, unlike the negative failure status, does not stop the run and is not
    // passed on as its result.
    m().resetStatus = 0x3FFF0085;
    op.answers = {1, 1};
    EXPECT_EQ(calibrate(shellState.vi), 0);
    EXPECT_EQ(m().configs.size(), 12u);
}

TEST_F(AutoCalibration, MissingReadingEndsTheRun)
{
    tick(1);
    struct Case {
        const char *failing;
        std::deque<int> answers;
    };
    // The voltage cases decline the current phase first, so the failing call is the first of its
    // kind and the voltage phase is shown to run without the current one.
    for (const Case &c : {Case{"measureI", {1}}, Case{"measureU", {0, 1}}, Case{"measSetURange", {0, 1}}}) {
        fake::resetModule();
        Calc = &m().record;
        initCalc();
        m().failAt[c.failing] = 1;
        op.answers = c.answers;
        EXPECT_EQ(calibrate(shellState.vi), fake::kFailure) << c.failing;
        EXPECT_EQ(m().calls.back(), "reset") << c.failing;
        EXPECT_EQ(m().notices.back(), "hide") << c.failing;
    }
    // No multimeter at all: the first reading fails.
    fake::resetModule();
    Calc = &m().record;
    m().meterOpen = false;
    op.answers = {1};
    EXPECT_EQ(calibrate(shellState.vi), -1);
    // The output is configured before the meter is read, so one config call is logged even though
    // no reading can be taken.
    EXPECT_EQ(m().configs.size(), 1u);
}

TEST_F(AutoCalibration, WithoutSessionTheStartResetFails)
{
    tick(1);
    shellState.vi = 0;
    // With no record to point at, the run must give up on the failed reset before it touches Calc.
    Calc = nullptr;
    EXPECT_LT(calibrate(shellState.vi), 0);
    EXPECT_TRUE(op.questions.empty());
}

TEST_F(AutoCalibration, AllBoxAndChannelBoxesFollowEachOther)
{
    ui::SetCtrlVal(hCP, CP_C_ALL, 1);
    // Setting the value and running the callback are separate steps here; the commit is what
    // passes the change on to the sixteen channel boxes.
    commit(auto_cal_but, hCP, CP_C_ALL);
    for (int control : kBoxes)
        EXPECT_EQ(box(control), 1);
    tick(9, 0);
    commit(auto_cal_once, hCP, kBoxes[8]);
    EXPECT_EQ(box(CP_C_ALL), 0);
    // The other fifteen are still on, so ticking channel 9 completes the set and the common box
    // must come back on by itself.
    tick(9, 1);
    commit(auto_cal_once, hCP, kBoxes[8]);
    EXPECT_EQ(box(CP_C_ALL), 1);
    ui::SetCtrlVal(hCP, CP_C_ALL, 0);
    commit(auto_cal_but, hCP, CP_C_ALL);
    for (int control : kBoxes)
        EXPECT_EQ(box(control), 0);
}
