// The module's EEPROM at register level: the serial word stream of the
// writer, the write protection, the whole image and its survival of a restart.
#include "interfaces/tarvodrv.h"
#include "sim/instruments/bench_control.h"
#include "tests/sim/program_steps.h"
#include "tests/sim/sim_fixture.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace simtest {
namespace {

constexpr const char *kModule = "VXI0::8::INSTR";

// Opens the module as a plain VISA session and drives the chip bit by bit through two A16
// registers: offset 4 selects it, offset 8 carries the serial data. The ASSERT macros in the
// helpers leave only the helper, so a failed write marks the test as failed but does not stop its
// body.
class EepromTest : public BenchTest {
protected:
    void SetUp() override
    {
        // GoogleTest calls only the overriding SetUp, so the base fixture has to be set up by
        // hand, and before the first open.
        BenchTest::SetUp();
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, kModule, VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    }

    // Each word clocks one bit, held in its lowest bit: 0xFFF1 sends a 1 and 0xFFF0 a 0.
    void words(std::initializer_list<ViUInt16> stream)
    {
        for (ViUInt16 w : stream)
            ASSERT_EQ(viOut16(vi, VI_A16_SPACE, 8, w), VI_SUCCESS);
    }
    // Selecting opens a command and deselecting closes it. For a complete write, the closing step
    // is what starts the programming.
    void select(bool on) { ASSERT_EQ(viOut16(vi, VI_A16_SPACE, 4, on ? 0x40 : 0x00), VI_SUCCESS); }

    // Start bit 1, opcode 00, then ten ones in the place of the address. The disable command
    // differs only in sending ten zeros there.
    void enable()
    {
        select(true);
        words({0xFFF1, 0xFFF0, 0xFFF0});
        for (int i = 0; i < 10; ++i)
            words({0xFFFF});
        select(false);
        Delay(0.011);
    }
    void disable()
    {
        select(true);
        words({0xFFF1, 0xFFF0, 0xFFF0});
        for (int i = 0; i < 10; ++i)
            words({0xFFF0});
        select(false);
    }
    // Sends 29 bits: start 1, opcode 01, ten address bits and sixteen data bits. It has an effect
    // only after enable().
    void writeWord(unsigned address, std::uint16_t value)
    {
        select(true);
        words({0xFFF1, 0xFFF0, 0xFFF1});
        // The address goes highest bit first: address 5 is sent as 0000000101.
        for (int a = 9; a >= 0; --a)
            words({static_cast<ViUInt16>(0xFFF0 + ((address >> a) & 1))});
        // The data goes the other way round, lowest bit first: 0x0003 is sent as two ones and then
        // fourteen zeros.
        for (int d = 0; d < 16; ++d)
            words({static_cast<ViUInt16>(0xFFF0 + ((value >> d) & 1))});
        select(false);
        // Waits 11 ms for the self-timed programming to end; a command sent sooner is ignored.
        Delay(0.011);
    }
    // Looks into the simulated memory directly, without the serial protocol, so a fault in reading
    // cannot mask one in writing. If there is no value, 0xDEAD comes back, which none of the
    // checks expects.
    std::uint16_t stored(unsigned address) { return tv::sim::peekEeprom(kModule, address).value_or(0xDEAD); }

    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
};

TEST_F(EepromTest, EnableWriteDisableStreamStoresTheWordAsSent)
{
    ASSERT_EQ(stored(1), 0xFFFF) << "a fresh module's memory is erased";
    enable();
    // Word 1 = 0x0001 goes out as address 0000000001 and data 1 then fifteen 0.
    writeWord(1, 0x0001);
    // 0x8421 reads the same in both bit directions, so it shows a shifted bit but not a reversed
    // order. Word 1 covers that: reversed, 0x0001 would be stored as 0x8000.
    writeWord(2, 0x8421);
    disable();
    EXPECT_EQ(stored(1), 0x0001);
    EXPECT_EQ(stored(2), 0x8421);

    writeWord(3, 0x1234);
    EXPECT_EQ(stored(3), 0xFFFF) << "after the disable command writes are refused";
}

// A fresh chip starts write-protected. Refused writes must not create the state file either.
TEST_F(EepromTest, WriteWithoutEnableChangesNothing)
{
    writeWord(0, 0x0000);
    writeWord(983, 0x5555);
    EXPECT_EQ(stored(0), 0xFFFF);
    EXPECT_EQ(stored(983), 0xFFFF);
    EXPECT_FALSE(std::filesystem::exists(*tv::sim::eepromStateFile(kModule)));
}

TEST_F(EepromTest, CommandsDuringTheSelfTimedWriteAreIgnored)
{
    enable();
    select(true);
    // The write is spelled out because writeWord would wait for the programming to end, and this
    // test needs the chip still busy.
    words({0xFFF1, 0xFFF0, 0xFFF1});
    for (int a = 0; a < 10; ++a)
        words({0xFFF0});
    for (int d = 0; d < 16; ++d)
        words({0xFFF0});
    select(false);        // programming of word 0 = 0 starts here
    writeWord(1, 0x0000); // too soon: the chip is still busy
    EXPECT_EQ(stored(0), 0x0000);
    EXPECT_EQ(stored(1), 0xFFFF);
}

TEST_F(EepromTest, ASwappedClockDoesNotLeaveTheChipBusy)
{
    enable();
    // The write ends at about 100 s on this clock. Back on the fixture's clock that moment lies
    // far ahead, and a chip that only compared times would refuse the next write. The fixture's
    // clock must be set again before this local one goes out of scope.
    tv::VirtualClock later;
    later.delay(100.0);
    tv::setClock(&later);
    writeWord(0, 0x1111);
    tv::setClock(&clock); // back to a clock whose time lies before that write
    writeWord(1, 0x2222);
    EXPECT_EQ(stored(0), 0x1111);
    EXPECT_EQ(stored(1), 0x2222);
}

// 28 of the 29 bits arrive, so deselecting drops the command instead of programming a partial
// word.
TEST_F(EepromTest, IncompleteWriteCommandIsDropped)
{
    enable();
    select(true);
    words({0xFFF1, 0xFFF0, 0xFFF1});
    for (int a = 0; a < 10; ++a)
        words({0xFFF0});
    for (int d = 0; d < 15; ++d) // one data bit short
        words({0xFFF0});
    select(false);
    EXPECT_EQ(stored(0), 0xFFFF);
}

TEST_F(EepromTest, ReadCommandShiftsOutDummyZeroThenBitsInStoredOrder)
{
    enable();
    writeWord(5, 0x0003);
    select(true);
    words({0xFFF1, 0xFFF1, 0xFFF0}); // start, read
    for (int a = 9; a >= 0; --a)
        words({static_cast<ViUInt16>(0xFFF0 + ((5 >> a) & 1))});
    // Starts at 1, so the zero of the dummy bit has to come from the chip.
    ViUInt16 out = 1;
    ASSERT_EQ(viIn16(vi, VI_A16_SPACE, 8, &out), VI_SUCCESS);
    EXPECT_EQ(out & 1, 0) << "dummy bit";
    std::vector<int> bits;
    for (int i = 0; i < 4; ++i) {
        // Every word written clocks out the next bit, which the register read then picks up. The
        // value of the written bit does not matter here.
        words({0xFFF0});
        ASSERT_EQ(viIn16(vi, VI_A16_SPACE, 8, &out), VI_SUCCESS);
        bits.push_back(out & 1);
    }
    select(false);
    // 0x0003 comes back lowest bit first. In the opposite order the first four bits would all be
    // 0.
    EXPECT_EQ(bits, (std::vector<int>{1, 1, 0, 0}));
}

// A record with every image byte different enough to catch a shifted or
// reordered word.
CalcRecord sampleRecord()
{
    alignas(8) CalcRecord calc{};
    fillDefaults(calc);
    // The offsets run from 0.001 for the first coefficient to 0.001 * 16 * 3 * 4 = 0.192 for the
    // last, and differ between neighbours in a row.
    for (int ch = 0; ch < 16; ++ch)
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 4; ++i)
                calc.point[ch][r][i] += 0.001 * (ch + 1) * (r + 1) * (i + 1);
    calc.adcCoef[2] = 0.8791;
    std::memcpy(calc.reserved2, "\x12\x34\x56\x78", 4);
    return calc;
}

TEST_F(EepromTest, WholeImageWrittenLikeTheProgramReadsBackThroughTheDriver)
{
    alignas(8) CalcRecord written = sampleRecord();
    ASSERT_EQ(writeFlash(vi, imageWords(written), CALC_IMAGE_WORDS), VI_SUCCESS);
    // writeFlash puts the checksum into the caller's record too, so the comparison with the record
    // read back can cover the whole image.
    EXPECT_NE(written.checksum, 0u);

    ViSession module = VI_NULL;
    ASSERT_EQ(tarvodrv_init(kModule, 1, 1, &module), VI_SUCCESS);
    CalcRecord *calc = nullptr;
    // The pointer leads to the driver's own record, not to a copy. That is why the change made
    // through it below is undone by read_flash and the result is visible through the same pointer.
    tarvodrv_get_calc_ptr(module, &calc);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(std::memcmp(imageWords(*calc), imageWords(written), CALC_IMAGE_BYTES), 0);
    EXPECT_EQ(calc->tag, CALC_TAG);
    EXPECT_EQ(calc->checksum, written.checksum);

    // read_flash replaces what the program changed in the record meanwhile.
    calc->point[3][1][0] = 42.0;
    ASSERT_EQ(tarvodrv_read_flash(module), VI_SUCCESS);
    EXPECT_EQ(calc->point[3][1][0], written.point[3][1][0]);
    tarvodrv_close(module);
}

TEST_F(EepromTest, ChecksumGoesToTheLastTwoWordsLeastSignificantFirst)
{
    std::vector<std::uint16_t> image(CALC_IMAGE_WORDS, 0);
    // 0x1E3F5 = 123893: 485 bytes of 0xFF and one of 218.
    auto *bytes = reinterpret_cast<std::uint8_t *>(image.data());
    std::uint32_t left = 0x1E3F5;
    // 1964 bytes are the 982 words ahead of the checksum, which takes words 982 and 983.
    for (int i = 0; i < 1964 && left > 0; ++i) {
        bytes[i] = static_cast<std::uint8_t>(left > 255 ? 255 : left);
        left -= bytes[i];
    }
    ASSERT_EQ(writeFlash(vi, image.data(), CALC_IMAGE_WORDS), VI_SUCCESS);
    // 0x1E3F5 splits into the low half 0xE3F5, stored first, and the high half 0x0001.
    EXPECT_EQ(stored(982), 0xE3F5);
    EXPECT_EQ(stored(983), 0x0001);
}

TEST_F(EepromTest, ContentsSurviveARestartOfTheBench)
{
    alignas(8) CalcRecord written = sampleRecord();
    ASSERT_EQ(writeFlash(vi, imageWords(written), CALC_IMAGE_WORDS), VI_SUCCESS);
    const std::string file = *tv::sim::eepromStateFile(kModule);
    // Ten address bits give 1024 words of two bytes; the file holds the whole chip, not just the
    // image.
    EXPECT_EQ(std::filesystem::file_size(file), 2048u);
    EXPECT_EQ(file.rfind(stateDir, 0), 0u) << "state goes where the program said";

    // Drops the bench in memory, so what the driver reads next can only come from the state file.
    tv::sim::resetBench();
    std::uint16_t probe = 0;
    EXPECT_EQ(viIn16(vi, VI_A16_SPACE, 8, &probe), VI_ERROR_INV_OBJECT) << "sessions end with the bench";

    ViSession module = VI_NULL;
    ASSERT_EQ(tarvodrv_init(kModule, 1, 1, &module), VI_SUCCESS);
    CalcRecord *calc = nullptr;
    tarvodrv_get_calc_ptr(module, &calc);
    EXPECT_EQ(std::memcmp(imageWords(*calc), imageWords(written), CALC_IMAGE_BYTES), 0);
    tarvodrv_close(module);
}

TEST_F(EepromTest, DamagedStateFileIsReportedNotOverwritten)
{
    const std::string file = *tv::sim::eepromStateFile(kModule);
    // The folder need not exist before something has been stored, and copy_file does not create
    // it.
    std::filesystem::create_directories(stateDir);
    writeFile("short", "abc");
    std::filesystem::copy_file(folder + "/short", file);
    // The bench was already loaded in SetUp; without the reset the damaged file would not be read.
    tv::sim::resetBench();
    ViSession again = VI_NULL;
    EXPECT_EQ(viOpenDefaultRM(&again), VI_ERROR_SYSTEM_ERROR);
    EXPECT_NE(tv::sim::lastBenchError().find(file), std::string::npos);
    // Still the three bytes of "abc": a file of the wrong size is left for the user to look at,
    // not replaced by an erased image.
    EXPECT_EQ(std::filesystem::file_size(file), 3u);
}

} // namespace
} // namespace simtest
