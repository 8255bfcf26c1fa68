// The record in the module's EEPROM: the serial stream, the checksum, the
// write as the operator starts it, failures in the middle, read and reset.
#include "tests/calibration/calib_fixture.h"

#include <cstring>
#include <numeric>
#include <vector>

#include "panel/resources/p_tarvo.h"
#include "platform/ui/ui.h"
#include "tests/calibration/virtual_time.h"

namespace {

const ViUInt16 F0 = 0xFFF0, F1 = 0xFFF1, FF = 0xFFFF;

std::vector<ViUInt16> bits(unsigned value, int n, bool msbFirst)
{
    std::vector<ViUInt16> out;
    for (int i = 0; i < n; ++i) {
        const int bit = msbFirst ? n - 1 - i : i;
        out.push_back((value >> bit) & 1 ? F1 : F0);
    }
    return out;
}

std::vector<ViUInt16> concat(std::initializer_list<std::vector<ViUInt16>> parts)
{
    std::vector<ViUInt16> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const uint8_t *image(const CalcRecord *record) { return reinterpret_cast<const uint8_t *>(record) + CALC_IMAGE_OFFSET; }

std::vector<uint16_t> imageWords(const CalcRecord *record)
{
    std::vector<uint16_t> words(CALC_IMAGE_WORDS);
    std::memcpy(words.data(), image(record), CALC_IMAGE_BYTES);
    return words;
}

std::vector<uint16_t> eepromWords()
{
    const auto &w = fake::module().eeprom.words;
    return {w.begin(), w.begin() + CALC_IMAGE_WORDS};
}

const int kAccesses = 1 + 15 + CALC_IMAGE_WORDS * 31 + 15;

} // namespace

TEST_F(CalibSheet, WriteStreamStartsWithEnableThenAddressAndDataBits)
{
    std::vector<uint16_t> block(CALC_IMAGE_WORDS, 0);
    block[1] = 0x0001;
    block[2] = 0xA5C3;
    ASSERT_EQ(writeFlash(shellState.vi, block.data(), CALC_IMAGE_WORDS), VI_SUCCESS);
    const std::vector<ViUInt16> stream = fake::serialStream();
    const auto expectedStart = concat({
        {F1, F0, F0},
        std::vector<ViUInt16>(10, FF), // erase/write enable
        {F1, F0, F1},
        std::vector<ViUInt16>(10, F0),
        bits(0, 16, false), // word 0
        {F1, F0, F1},
        bits(1, 10, true),
        {F1},
        std::vector<ViUInt16>(15, F0), // word 1
        {F1, F0, F1},
        bits(2, 10, true),
        bits(0xA5C3, 16, false), // word 2
    });
    ASSERT_GE(stream.size(), expectedStart.size());
    EXPECT_EQ(std::vector<ViUInt16>(stream.begin(), stream.begin() + expectedStart.size()), expectedStart);
    const auto expectedEnd = concat({{F1, F0, F0}, std::vector<ViUInt16>(10, F0)});
    EXPECT_EQ(std::vector<ViUInt16>(stream.end() - expectedEnd.size(), stream.end()), expectedEnd);
    EXPECT_EQ(m().eeprom.malformedWords, 0);
    EXPECT_FALSE(m().eeprom.writeEnabled);
}

TEST_F(CalibSheet, WriteFramesEveryCommandWithChipSelectAndKeepsOtherControlBits)
{
    std::vector<uint16_t> block(CALC_IMAGE_WORDS, 0x1111);
    ASSERT_EQ(writeFlash(shellState.vi, block.data(), CALC_IMAGE_WORDS), VI_SUCCESS);
    const auto &acc = m().registerAccesses;
    ASSERT_EQ(acc.size(), static_cast<size_t>(kAccesses));
    EXPECT_FALSE(acc[0].write);
    EXPECT_EQ(acc[0].offset, 4u);
    int selects = 0, deselects = 0;
    for (size_t n = 1; n < acc.size(); ++n) {
        if (acc[n].offset != 4)
            continue;
        if (acc[n].value == (fake::kControlStart | 0x40))
            ++selects;
        else if (acc[n].value == (fake::kControlStart & 0xFFBF))
            ++deselects;
        else
            ADD_FAILURE() << "control word " << acc[n].value;
    }
    EXPECT_EQ(selects, CALC_IMAGE_WORDS + 2);
    EXPECT_EQ(deselects, CALC_IMAGE_WORDS + 2);
    // 1 ms after each chip select but the last, 11 ms after each command but the last.
    const std::vector<double> waits = calibtest::waits();
    ASSERT_EQ(waits.size(), 2u * (CALC_IMAGE_WORDS + 1));
    for (size_t n = 0; n < waits.size(); ++n)
        EXPECT_DOUBLE_EQ(waits[n], n % 2 ? 0.011 : 0.001);
    std::vector<uint16_t> expected(CALC_IMAGE_WORDS - 2, 0x1111);
    expected.push_back(0x11 * (CALC_IMAGE_BYTES - 4));
    expected.push_back(0);
    EXPECT_EQ(eepromWords(), expected);
}

TEST_F(CalibSheet, ChecksumGoesIntoTheLastTwoWordsLowWordFirst)
{
    std::vector<uint8_t> block(CALC_IMAGE_BYTES, 0);
    uint32_t remaining = 0x1E3F5;
    for (int n = 0; n < CALC_IMAGE_BYTES - 4 && remaining; ++n) {
        block[n] = static_cast<uint8_t>(std::min<uint32_t>(remaining, 0xFF));
        remaining -= block[n];
    }
    ASSERT_EQ(std::accumulate(block.begin(), block.end() - 4, 0u), 0x1E3F5u);
    block[CALC_IMAGE_BYTES - 1] = 0x77; // whatever the block held there is replaced
    ASSERT_EQ(writeFlash(shellState.vi, block.data(), CALC_IMAGE_WORDS), VI_SUCCESS);
    EXPECT_EQ(m().eeprom.words[982], 0xE3F5);
    EXPECT_EQ(m().eeprom.words[983], 0x0001);
    EXPECT_EQ(m().eeprom.words[0], 0xFFFF);
}

TEST_F(CalibSheet, WriteRejectsABlockItCannotAddress)
{
    uint16_t words[4] = {};
    EXPECT_EQ(writeFlash(shellState.vi, nullptr, 4), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(writeFlash(shellState.vi, words, 1), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(writeFlash(shellState.vi, words, 1025), VI_ERROR_INV_PARAMETER);
    EXPECT_TRUE(m().registerAccesses.empty());
}

TEST_F(CalibSheet, FlashButtonWritesTheRecordAndClearsTheUnsavedMark)
{
    select(1, 0);
    commit(CalibrCallback);
    enter(9.6);
    ASSERT_EQ(unsavedFlag, 1);
    m().calls.clear();
    op.answers = {1};
    commit(FlashCallback, hCP, CP_FALSH);
    EXPECT_EQ(op.questions, std::vector<std::string>{"Калибровка ТАРВО|Записать данные в флэш-ППЗУ?"});
    EXPECT_EQ(m().calls, (std::vector<std::string>{"switch 0 0", "reset"}));
    EXPECT_EQ(eepromWords(), imageWords(Calc));
    EXPECT_EQ(Calc->checksum, std::accumulate(image(Calc), image(Calc) + CALC_IMAGE_BYTES - 4, 0u));
    EXPECT_EQ(unsavedFlag, 0);
    EXPECT_EQ(chanOn, 0);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(ui::GetWaitCursorState(), 0);
    EXPECT_FALSE(m().eeprom.writeEnabled);

    // As after a restart: the driver loads the memory and the tables keep it.
    m().record = CalcRecord{};
    ASSERT_EQ(tarvodrv_read_flash(shellState.vi), VI_SUCCESS);
    initCalc();
    EXPECT_DOUBLE_EQ(Calc->point[0][0][0], -9.6);
}

TEST_F(CalibSheet, FlashButtonDoesNothingWhenDeclinedOrWithoutSession)
{
    unsavedFlag = 1;
    op.answers = {0};
    commit(FlashCallback, hCP, CP_FALSH);
    shellState.vi = 0;
    commit(FlashCallback, hCP, CP_FALSH); // would throw on a second question
    EXPECT_EQ(op.questions.size(), 1u);
    EXPECT_TRUE(m().calls.empty());
    EXPECT_TRUE(m().registerAccesses.empty());
    EXPECT_EQ(unsavedFlag, 1);
}

class WriteFailure : public CalibSheet, public testing::WithParamInterface<int> {};

TEST_P(WriteFailure, IsReportedAndLeavesTheMemoryProtected)
{
    const int failingAccess = GetParam();
    unsavedFlag = 1;
    Calc->point[3][2][1] = 3.05;
    // A memory that holds an older image, write-protected as after power-up.
    m().eeprom.words.fill(0x5A5A);
    m().registerFailAt = failingAccess;
    const CalcRecord before = *Calc;
    op.answers = {1};
    commit(FlashCallback, hCP, CP_FALSH);

    EXPECT_EQ(message(), "driver status " + std::to_string(fake::kFailure));
    EXPECT_EQ(unsavedFlag, 1);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): untouched means the same bytes
    EXPECT_EQ(std::memcmp(before.point, Calc->point, sizeof before.point), 0);
    EXPECT_EQ(std::memcmp(before.code, Calc->code, sizeof before.code), 0);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): untouched means the same bytes
    EXPECT_EQ(std::memcmp(before.adcCoef, Calc->adcCoef, sizeof before.adcCoef), 0);
    EXPECT_FALSE(m().eeprom.writeEnabled);
    EXPECT_FALSE(m().eeprom.selected);
    EXPECT_EQ(m().calls.back(), "reset");
    EXPECT_EQ(ui::GetWaitCursorState(), 0);
    // Nothing was written after the failing access.
    const int failedWord = failingAccess < 17 ? -1 : (failingAccess - 17) / 31;
    for (int n = failedWord + 1; n < CALC_IMAGE_WORDS; ++n)
        ASSERT_EQ(m().eeprom.words[n], 0x5A5A) << "word " << n;
}

// The control read, the first chip select, a serial bit of word 0, the chip
// select that starts word 500's write, the last access.
INSTANTIATE_TEST_SUITE_P(Accesses, WriteFailure, testing::Values(1, 2, 20, 17 + 500 * 31 + 30, kAccesses));

TEST_F(CalibSheet, FailingSwitchOffWritesNothing)
{
    m().failAt["switch"] = 1;
    unsavedFlag = 1;
    op.answers = {1};
    commit(FlashCallback, hCP, CP_FALSH);
    EXPECT_TRUE(m().registerAccesses.empty());
    EXPECT_EQ(m().calls, std::vector<std::string>{"switch 0 0"});
    EXPECT_EQ(message(), "driver status " + std::to_string(fake::kFailure));
    EXPECT_EQ(unsavedFlag, 1);
}

TEST_F(CalibSheet, ReadLoadsTheStoredImageAndClearsTheUnsavedMark)
{
    // Memory holding a record whose channel 2 range 2 point 1 is 9.75 V.
    CalcRecord stored = *Calc;
    stored.point[1][2][0] = 9.75;
    std::memcpy(m().eeprom.words.data(), image(&stored), CALC_IMAGE_BYTES);
    unsavedFlag = 1;
    chanOn = 4;
    select(2, 2);
    commit(readFlash, hCP, CP_READ_FLASH);
    EXPECT_EQ(m().calls, (std::vector<std::string>{"switch 0 0", "read_flash", "reset"}));
    EXPECT_DOUBLE_EQ(cell(1, 2), 9.75);
    EXPECT_EQ(unsavedFlag, 0);
    EXPECT_EQ(chanOn, 0);
}

TEST_F(CalibSheet, FailingReadIsReportedAndKeepsTheUnsavedMark)
{
    m().failAt["read_flash"] = 1;
    unsavedFlag = 1;
    commit(readFlash, hCP, CP_READ_FLASH);
    EXPECT_EQ(message(), "driver status " + std::to_string(fake::kFailure));
    EXPECT_EQ(unsavedFlag, 1);
    EXPECT_EQ(m().calls.back(), "reset");
}

TEST_F(CalibSheet, ResetToDefaultsRestoresTheTableButNotTheMemory)
{
    Calc->point[0][0][1] = -0.06;
    Calc->adcCoef[2] = 0.9;
    select(1, 0);
    EXPECT_DOUBLE_EQ(cell(2, 2), 0.06);
    commit(setDefaultCF, hCP, CP_DEFAULT_CF);
    EXPECT_DOUBLE_EQ(cell(2, 2), 0.05);
    EXPECT_DOUBLE_EQ(Calc->adcCoef[2], 0.883);
    EXPECT_EQ(Calc->code[0][0][1], 32604);
    EXPECT_EQ(Calc->tag, CALC_TAG);
    EXPECT_TRUE(m().registerAccesses.empty());
    EXPECT_EQ(unsavedFlag, 1);
}

TEST_F(CalibSheet, FailedWriteStaysInViewWhenTheResetOnlyWarns)
{
    m().registerFailAt = 100;
    m().resetStatus = 0x3FFF0085;
    op.answers = {1, 1};
    commit(FlashCallback, hCP, CP_FALSH);
    EXPECT_EQ(message(), "driver status " + std::to_string(fake::kFailure));
    // Without a failure the warning is what the operator sees.
    m().registerFailAt = 0;
    commit(FlashCallback, hCP, CP_FALSH);
    EXPECT_EQ(message(), "driver status " + std::to_string(0x3FFF0085));
    EXPECT_EQ(unsavedFlag, 0);
}
