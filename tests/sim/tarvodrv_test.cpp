// The stand-in source driver: refusals without a session, the record it owns,
// conversion into DAC codes, switching, the ADC, self-test, texts.
#include "interfaces/tarvodrv.h"
#include "sim/instruments/bench_control.h"
#include "interfaces/tarvo_registers.h"
#include "tests/sim/program_steps.h"
#include "tests/sim/sim_fixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace simtest {
namespace {

namespace reg = tv::reg;
constexpr const char *kModule = "VXI0::8::INSTR";

// Holds two views of the same module: vi goes through the driver, while regs reads the registers
// directly through VISA, so a test can check what a driver call really wrote. The base SetUp must
// run first because it chooses the bench on which the module is opened. Tests write calibration
// into the driver's record through calc and read the resulting codes from it.
class DriverTest : public BenchTest {
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        ASSERT_EQ(tarvodrv_init(kModule, 1, 1, &vi), VI_SUCCESS);
        ASSERT_EQ(tarvodrv_get_calc_ptr(vi, &calc), VI_SUCCESS);
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, kModule, VI_NULL, VI_NULL, &regs), VI_SUCCESS);
    }
    void TearDown() override
    {
        // Only the driver session is closed here; rm and regs are left to the base class, which
        // closes the VISA sessions.
        tarvodrv_close(vi);
        BenchTest::TearDown();
    }

    ViUInt16 reg16(unsigned offset)
    {
        ViUInt16 value = 0;
        EXPECT_EQ(viIn16(regs, VI_A16_SPACE, offset, &value), VI_SUCCESS);
        return value;
    }
    // The channel registers share one set of offsets, so the channel number is written first and
    // the read then refers to that channel. The selection stays in the module afterwards.
    ViUInt16 channelReg(int channel, unsigned offset)
    {
        EXPECT_EQ(viOut16(regs, VI_A16_SPACE, reg::kChannel, static_cast<ViUInt16>(channel)), VI_SUCCESS);
        return reg16(offset);
    }

    ViSession vi = VI_NULL;
    CalcRecord *calc = nullptr;
    ViSession rm = VI_NULL;
    ViSession regs = VI_NULL; // a second session that watches the registers
};

TEST_F(DriverTest, BlankEepromGivesAnUntaggedRecord)
{
    EXPECT_EQ(calc->tag, 0);
    EXPECT_EQ(calc->checksum, 0u);
    EXPECT_EQ(calc->point[0][0][0], 0.0);
    // Two reads in a row must agree, so reading a blank memory does not alter what the next read
    // finds.
    EXPECT_EQ(tarvodrv_read_flash(vi), tarvodrv_read_flash(vi));
    EXPECT_EQ(tarvodrv_read_flash(vi), TARVODRV_ERROR_FLASH_BLANK) << "a blank memory is no calibration";
    EXPECT_EQ(calc->tag, 0);
}

// A memory holding a word of an image but not the whole of it, as a write cut
// short leaves it, is damaged, not blank.
TEST_F(DriverTest, ADamagedImageIsToldFromABlankMemory)
{
    const std::string file = tv::sim::eepromStateFile(kModule).value_or("");
    ASSERT_FALSE(file.empty());
    // The order matters: the session is closed before the state file is replaced, and the bench is
    // reset before the module is opened again. The record pointer is then fetched anew because it
    // belonged to the closed session.
    tarvodrv_close(vi);
    // 2048 bytes make 1024 words of all ones. Only the first two words differ, 0xF141 and 0x0000,
    // so the memory is neither blank nor a complete image.
    std::string words(2048, '\xFF');
    words[0] = '\x41'; // the tag, low byte first
    words[1] = '\xF1';
    words[2] = words[3] = '\0';
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_TRUE(std::ofstream(file, std::ios::binary) << words);
    tv::sim::resetBench();
    ASSERT_EQ(tarvodrv_init(kModule, 1, 1, &vi), VI_SUCCESS);
    ASSERT_EQ(tarvodrv_get_calc_ptr(vi, &calc), VI_SUCCESS);
    EXPECT_EQ(calc->tag, 0) << "not taken into the record";
    EXPECT_EQ(tarvodrv_read_flash(vi), TARVODRV_ERROR_FLASH_INVALID);
    EXPECT_EQ(calc->tag, 0);
}

// Channel 4 is switched on and programmed first, so that a reset, switch or config that got
// through would show up in the outputs, the DAC code or the record.
TEST_F(DriverTest, EveryCallWithoutASessionIsRefusedAndChangesNothing)
{
    ASSERT_EQ(tarvodrv_switch(vi, 4, 1), VI_SUCCESS);
    ASSERT_EQ(tarvodrv_config(vi, 4, 1.0, 2.0, 1), VI_SUCCESS);
    alignas(8) const CalcRecord before = *calc;
    const ViUInt16 outputs = reg16(reg::kOutputs);
    const ViUInt16 code = channelReg(4, reg::kVoltageDac);

    // The results start with recognisable values, so a refused call that still wrote to one of
    // them would be noticed. The pointer value 0x1 is only compared, never dereferenced.
    ViInt16 result = 77;
    ViChar text[256] = "untouched";
    ViChar text2[256] = "untouched";
    CalcRecord *pointer = reinterpret_cast<CalcRecord *>(0x1);
    const std::vector<std::pair<const char *, std::function<ViStatus(ViSession)>>> calls = {
        {"reset", [](ViSession s) { return tarvodrv_reset(s); }},
        {"switch off", [](ViSession s) { return tarvodrv_switch(s, 0, 0); }},
        {"switch on", [](ViSession s) { return tarvodrv_switch(s, 5, 1); }},
        {"config", [](ViSession s) { return tarvodrv_config(s, 4, 3.0, 5.0, 0); }},
        {"mACP", [&](ViSession s) { return tarvodrv_mACP(s, 4, 16, 0, &result); }},
        {"read_flash", [](ViSession s) { return tarvodrv_read_flash(s); }},
        {"get_calc_ptr", [&](ViSession s) { return tarvodrv_get_calc_ptr(s, &pointer); }},
        {"self_test", [&](ViSession s) { return tarvodrv_self_test(s, &result, text); }},
        {"revision_query", [&](ViSession s) { return tarvodrv_revision_query(s, text, text2); }},
        {"close", [](ViSession s) { return tarvodrv_close(s); }},
    };
    // Three kinds of wrong handle are tried: null, a made-up number, and a live VISA session that
    // the driver did not open. The register reads after the loop also show that the refused close
    // left regs usable.
    for (ViSession bad : {ViSession{0}, ViSession{0xBAD}, regs}) {
        for (const auto &[name, call] : calls)
            EXPECT_LT(call(bad), 0) << name << " with session " << bad;
    }
    EXPECT_EQ(result, 77);
    EXPECT_STREQ(text, "untouched");
    EXPECT_STREQ(text2, "untouched");
    EXPECT_EQ(pointer, reinterpret_cast<CalcRecord *>(0x1));
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): untouched means the same bytes
    EXPECT_EQ(std::memcmp(&before, calc, sizeof before), 0);
    EXPECT_EQ(reg16(reg::kOutputs), outputs);
    EXPECT_EQ(channelReg(4, reg::kVoltageDac), code);

    ViChar message[256] = "";
    // The text of a status can be asked for with a null session, so a caller can explain a failure
    // even when it has no open module.
    EXPECT_EQ(tarvodrv_error_message(VI_NULL, tarvodrv_reset(VI_NULL), message), VI_SUCCESS);
    EXPECT_STREQ(message, "Модуль ТАРВО не открыт");
}

// The expected codes come from the default record. For 2.0 V the code is 39321, which is 6553
// above 32768, or about 3277 counts per volt. The same slope puts -0.1 V 328 counts below, at
// 32440. With the attenuator 0.05 V takes 546 counts, giving 33314, where the coarse line would
// use only about 164.
TEST_F(DriverTest, ConfigConvertsFromTheRecordAndLeavesTheCodes)
{
    fillDefaults(*calc);
    struct Case {
        double current, voltage;
        int mode;
        std::uint16_t codeI, codeU;
        bool fine;
    };
    const Case cases[] = {
        // current from range 0 with the sign inverted, voltage >= 3 V from range 2
        {5.0, 9.9, 0, static_cast<std::uint16_t>(tarvoMath_val2code(calc, 0, 2, -5.0)),
         static_cast<std::uint16_t>(tarvoMath_val2code(calc, 1, 2, 9.9)), false},
        {-1.0, -3.0, 1, static_cast<std::uint16_t>(tarvoMath_val2code(calc, 0, 2, 1.0)),
         static_cast<std::uint16_t>(tarvoMath_val2code(calc, 1, 2, -3.0)), false},
        // below 3 V on the line through the outer points of range 1
        {1.0, 2.0, 1, static_cast<std::uint16_t>(tarvoMath_val2code(calc, 0, 2, -1.0)), 39321, false},
        {1.0, -0.1, 1, static_cast<std::uint16_t>(tarvoMath_val2code(calc, 0, 2, -1.0)), 32440, false},
        // up to 0.05 V through the attenuator, between the two small points
        {1.0, 0.05, 1, static_cast<std::uint16_t>(tarvoMath_val2code(calc, 0, 2, -1.0)), 33314, true},
        {-1.0, -0.05, 1, static_cast<std::uint16_t>(tarvoMath_val2code(calc, 0, 2, 1.0)), 32221, true},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(tarvodrv_config(vi, 3, c.current, c.voltage, static_cast<ViInt16>(c.mode)), VI_SUCCESS);
        EXPECT_EQ(calc->codeI, c.codeI) << c.current;
        // The voltage code may differ by one count from rounding, while the current code must
        // match exactly. The registers are compared with the record's own codes, so they must
        // agree whatever the rounding.
        EXPECT_NEAR(calc->codeU, c.codeU, 1) << c.voltage;
        EXPECT_EQ(channelReg(3, reg::kCurrentDac), calc->codeI);
        EXPECT_EQ(channelReg(3, reg::kVoltageDac), calc->codeU);
        const ViUInt16 setup = channelReg(3, reg::kSetup);
        EXPECT_EQ((setup & reg::kSetupFine) != 0, c.fine) << c.voltage;
        // Mode 0 sets the current priority bit and mode 1 leaves it clear.
        EXPECT_EQ((setup & reg::kSetupCurrentPriority) != 0, c.mode == 0);
    }
}

TEST_F(DriverTest, ConfigFollowsCalibratedPoints)
{
    fillDefaults(*calc);
    // A calibrated range-1 line: 2.0 V measured as 1.99 at its code.
    calc->point[6][1][0] = 1.99;
    // Only the measured values of channel 7 change; the codes stay those of the nominal 2.0 V and
    // -2.0 V. Asking for 1.99 V must therefore give the unchanged end code, about 39321, where the
    // nominal line would give a code some 33 counts lower.
    calc->point[6][1][3] = -2.01;
    ASSERT_EQ(tarvodrv_config(vi, 7, 1.0, 1.99, 1), VI_SUCCESS);
    EXPECT_EQ(calc->codeU, calc->code[6][1][0]);
    ASSERT_EQ(tarvodrv_config(vi, 7, 1.0, -2.01, 1), VI_SUCCESS);
    EXPECT_EQ(calc->codeU, calc->code[6][1][3]);
}

TEST_F(DriverTest, ImplausibleArgumentsAreRefusedWithoutEffect)
{
    // A valid setting comes first, so that the codes left in the record can show whether a refused
    // call changed them.
    ASSERT_EQ(tarvodrv_config(vi, 2, 1.0, 1.0, 1), VI_SUCCESS);
    const std::uint16_t codeI = calc->codeI;
    const std::uint16_t codeU = calc->codeU;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_LT(tarvodrv_config(vi, 0, 1.0, 1.0, 1), 0);
    EXPECT_LT(tarvodrv_config(vi, 17, 1.0, 1.0, 1), 0);
    EXPECT_LT(tarvodrv_config(vi, 2, nan, 1.0, 1), 0);
    EXPECT_LT(tarvodrv_config(vi, 2, 1.0, 15.0, 1), 0);
    EXPECT_LT(tarvodrv_config(vi, 2, 1.0, 1.0, 2), 0);
    EXPECT_EQ(calc->codeI, codeI);
    EXPECT_EQ(calc->codeU, codeU);
    // Channel 0 stands for all channels and can only be switched off, so switching it on is
    // refused.
    EXPECT_LT(tarvodrv_switch(vi, 0, 1), 0);
    EXPECT_LT(tarvodrv_switch(vi, 17, 1), 0);
    EXPECT_LT(tarvodrv_switch(vi, 3, 2), 0);
    EXPECT_EQ(reg16(reg::kOutputs), 0);
    ViInt16 reading = 0;
    EXPECT_LT(tarvodrv_mACP(vi, 0, 16, 0, &reading), 0);
    EXPECT_LT(tarvodrv_mACP(vi, 1, 12, 0, &reading), 0);
    EXPECT_LT(tarvodrv_mACP(vi, 1, 16, 0, nullptr), 0);
    EXPECT_LT(tarvodrv_get_calc_ptr(vi, nullptr), 0);
}

// The outputs file beside the EEPROM state holds exactly one line after
// every change, also when a shorter line follows a longer one.
TEST_F(DriverTest, SwitchSetsTheRelaysOneByOneAndAllOff)
{
    // The outputs file has the path of the EEPROM state file with a different extension.
    const std::filesystem::path outputsFile =
        std::filesystem::path(*tv::sim::eepromStateFile(kModule)).replace_extension(".outputs");
    // Channel n drives bit n - 1, so channel 12 adds 0x0800 to 0x8001 and gives 0x8801. The line
    // lists channels in ascending order, not in the order they were switched on: 12 comes after 16
    // in the steps but before it in the text.
    const struct {
        ViInt16 channel, on;
        ViUInt16 relays;
        const char *line;
    } steps[] = {
        {1, 1, 0x0001, "on: 1\n"},     {16, 1, 0x8001, "on: 1 16\n"}, {12, 1, 0x8801, "on: 1 12 16\n"},
        {1, 0, 0x8800, "on: 12 16\n"}, {0, 0, 0x0000, "on: none\n"},  {3, 1, 0x0004, "on: 3\n"},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(tarvodrv_switch(vi, step.channel, step.on), VI_SUCCESS);
        EXPECT_EQ(reg16(reg::kOutputs), step.relays);
        // The whole file is read afresh after each step, so the tail of an earlier, longer line
        // would make the comparison fail.
        std::ifstream in(outputsFile, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, step.line) << "after switching channel " << step.channel;
    }
}

TEST_F(DriverTest, ResetSwitchesEveryOutputOffAndKeepsTheRecord)
{
    fillDefaults(*calc);
    ASSERT_EQ(tarvodrv_config(vi, 5, 2.0, 4.0, 1), VI_SUCCESS);
    ASSERT_EQ(tarvodrv_switch(vi, 5, 1), VI_SUCCESS);
    // The copy is taken after config, so it includes the last codes. Reset returns the DAC
    // registers to zero code but leaves those codes in the record, which means that after a reset
    // codeI and codeU no longer describe the hardware.
    alignas(8) const CalcRecord before = *calc;
    ASSERT_EQ(tarvodrv_reset(vi), VI_SUCCESS);
    EXPECT_EQ(channelReg(5, reg::kVoltageDac), reg::kCodeZero);
    EXPECT_EQ(channelReg(5, reg::kCurrentDac), reg::kCodeZero);
    EXPECT_EQ(reg16(reg::kOutputs), 0);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): untouched means the same bytes
    EXPECT_EQ(std::memcmp(&before, calc, sizeof before), 0);
}

TEST_F(DriverTest, AdcReadsTheOutputWithItsOwnScale)
{
    fillDefaults(*calc);
    ASSERT_EQ(tarvodrv_config(vi, 9, 1.0, 5.0, 1), VI_SUCCESS);
    ViInt16 open = 0;
    // The first reading is taken with the relay still off, and the second must equal it once the
    // channel is on.
    ASSERT_EQ(tarvodrv_mACP(vi, 9, 16, 0, &open), VI_SUCCESS);
    ASSERT_EQ(tarvodrv_switch(vi, 9, 1), VI_SUCCESS);
    ViInt16 on = 0;
    ASSERT_EQ(tarvodrv_mACP(vi, 9, 16, 0, &on), VI_SUCCESS);
    // 5 V with the default bench's ADC gain of 0.883, give or take the channel's error.
    EXPECT_NEAR(on / 32767.0 * 10.0, 5.0 * 0.883, 0.05);
    EXPECT_EQ(on, open) << "nothing loads the output";
}

TEST_F(DriverTest, SelfTestAndRevision)
{
    ViInt16 result = -1;
    ViChar message[256] = "";
    // The duration is measured on the fixture's virtual clock, the one the driver's delay must
    // advance.
    const double started = clock.now();
    ASSERT_EQ(tarvodrv_self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(message, "Самоконтроль пройден, неисправностей нет");
    EXPECT_GE(clock.now() - started, reg::kSelfTestTime) << "the test takes its time through the clock";

    ViChar driver[256] = "";
    ViChar module[256] = "";
    ASSERT_EQ(tarvodrv_revision_query(vi, driver, module), VI_SUCCESS);
    EXPECT_STREQ(driver, "tarvodrv 1.0.0");
    EXPECT_STREQ(module, "1.03");
}

TEST_F(DriverTest, SelfTestReportsTheModulesVerdict)
{
    // The session is closed before the bench is replaced, then the module is opened on the new
    // one. The record pointer is not fetched again, as this test does not use it.
    tarvodrv_close(vi);
    useBenchText("crates:\n  - interface: 2\n    mainframe_la: 0\n    modules:\n"
                 "      - {slot: 2, la: 8, kind: tarvo, self_test: 3, revision: 0x0211}\n");
    ASSERT_EQ(tarvodrv_init(kModule, 1, 0, &vi), VI_SUCCESS);
    ViInt16 result = 0;
    ViChar message[256] = "";
    ASSERT_EQ(tarvodrv_self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 3);
    EXPECT_STREQ(message, "Самоконтроль: обнаружена неисправность, код 3");
    ViChar driver[256] = "";
    ViChar module[256] = "";
    ASSERT_EQ(tarvodrv_revision_query(vi, driver, module), VI_SUCCESS);
    // The revision word is read as hexadecimal digits, the high byte before the point and the low
    // byte after it: 0x0211 becomes 2.11.
    EXPECT_STREQ(module, "2.11");
}

TEST_F(DriverTest, InitRefusesWhatIsNotATarvoModule)
{
    // The handle starts as a nonzero value, so the check for VI_NULL proves that a failed init
    // clears it.
    ViSession other = 0x55;
    EXPECT_LT(tarvodrv_init("VXI0::16::INSTR", 1, 1, &other), 0) << "a multimeter module";
    EXPECT_EQ(other, VI_NULL);
    EXPECT_LT(tarvodrv_init("VXI0::99::INSTR", 1, 1, &other), 0);
    EXPECT_LT(tarvodrv_init("no such thing", 1, 1, &other), 0);
    EXPECT_LT(tarvodrv_init(nullptr, 1, 1, &other), 0);
    EXPECT_LT(tarvodrv_init(kModule, 1, 1, nullptr), 0);
}

TEST_F(DriverTest, EveryStatusHasAText)
{
    std::vector<ViStatus> statuses = {VI_SUCCESS,           VI_ERROR_INV_OBJECT,
                                      VI_ERROR_RSRC_NFOUND, VI_ERROR_INV_RSRC_NAME,
                                      VI_ERROR_RSRC_LOCKED, VI_ERROR_SYSTEM_ERROR,
                                      VI_ERROR_NSUP_OPER,   VI_ERROR_IO,
                                      VI_ERROR_TMO,         static_cast<ViStatus>(0xBFFC0011)};
    for (int p = 1; p <= 5; ++p)
        statuses.push_back(static_cast<ViStatus>(0xBFFC0000 + p));
    // Whatever the driver returned in this test run has a text of its own too.
    ViSession none = VI_NULL;
    statuses.push_back(tarvodrv_init("VXI0::16::INSTR", 1, 1, &none));
    statuses.push_back(tarvodrv_read_flash(vi));
    std::set<std::string> texts;
    for (ViStatus status : statuses) {
        ViChar message[256] = "";
        EXPECT_EQ(tarvodrv_error_message(VI_NULL, status, message), VI_SUCCESS);
        EXPECT_GT(std::strlen(message), 0u) << status;
        // The fallback texts contain the code in hexadecimal, so finding 0x means the status has
        // no text of its own.
        EXPECT_EQ(std::string(message).find("0x"), std::string::npos) << "generic text for " << status;
        texts.insert(message);
    }
    // The list holds 17 statuses and at least 15 texts must differ. The margin of two covers the
    // statuses added from real calls, which may repeat earlier entries.
    EXPECT_GE(texts.size(), statuses.size() - 2);

    ViChar unknown[256] = "";
    tarvodrv_error_message(VI_NULL, static_cast<ViStatus>(0xBFFF9999), unknown);
    EXPECT_STREQ(unknown, "Неизвестный код состояния 0xBFFF9999");
    // A standard status without a text of the driver's own is named.
    tarvodrv_error_message(VI_NULL, static_cast<ViStatus>(0xBFFF00A6), unknown);
    EXPECT_STREQ(unknown, "Код состояния VISA VI_ERROR_CONN_LOST (0xBFFF00A6)");
    // This value is positive as a ViStatus, so it is worded as a warning and not as an unknown
    // error.
    tarvodrv_error_message(VI_NULL, 0x3FFF1234, unknown);
    EXPECT_STREQ(unknown, "Предупреждение с кодом 0x3FFF1234");
    EXPECT_LT(tarvodrv_error_message(VI_NULL, VI_SUCCESS, nullptr), 0);
}

} // namespace
} // namespace simtest
