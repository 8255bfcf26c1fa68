/*
 * Fills a calibration record with nominal values and writes a block of words to EEPROM through the
 * module's A16 registers. Both the default points and the default codes come from the one nominal
 * table. The writer puts the checksum into the caller's buffer first, then clocks out each word
 * bit by bit, with delays taken through the platform clock.
 */
#include "tests/sim/program_steps.h"

#include "platform/core/clock.h"

#include <cstring>

namespace simtest {

const double kNominalPoints[3][4] = {
    {9.8, 0.05, -0.05, -9.8},
    {2.0, 0.05, -0.05, -2.0},
    {9.8, 3.1, -3.1, -9.8},
};

// Range 0 is stored with the sign inverted, so the nominal 9.8 mA becomes -9.8 in the record, and
// its code is computed from that inverted value.
void fillDefaults(CalcRecord &calc)
{
    for (int ch = 0; ch < CALC_CHANNELS; ++ch) {
        for (int i = 0; i < CALC_POINTS; ++i) {
            const double current = -kNominalPoints[0][i];
            calc.point[ch][0][i] = current;
            calc.code[ch][0][i] = static_cast<std::uint16_t>(tarvoMath_val2code(&calc, 0, ch, current));
            for (int r = 1; r < 3; ++r) {
                calc.point[ch][r][i] = kNominalPoints[r][i];
                calc.code[ch][r][i] =
                    static_cast<std::uint16_t>(tarvoMath_val2code(&calc, 1, ch, kNominalPoints[r][i]));
            }
        }
    }
    for (double &coef : calc.adcCoef)
        coef = 0.883;
    calc.tag = CALC_TAG;
}

ViStatus writeFlash(ViSession vi, std::uint16_t *words, int count)
{
    // The sum runs over bytes, leaving out the last two words, so count must be at least 2. A sum
    // of 0x00012345 is stored as 0x2345, then 0x0001.
    std::uint32_t sum = 0;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(words);
    for (int i = 0; i < 2 * count - 4; ++i)
        sum += bytes[i];
    words[count - 2] = static_cast<std::uint16_t>(sum & 0xFFFF);
    words[count - 1] = static_cast<std::uint16_t>(sum >> 16);

    ViUInt16 ctl = 0;
    ViStatus status = viIn16(vi, VI_A16_SPACE, 4, &ctl);
    // After the first failed write this does nothing, so the error that stopped the transfer is
    // the one returned.
    auto out = [&](ViBusAddress offset, ViUInt16 value) {
        if (status >= VI_SUCCESS)
            status = viOut16(vi, VI_A16_SPACE, offset, value);
    };
    auto bit = [&](int b) { out(8, static_cast<ViUInt16>(0xFFF0 + b)); };
    const ViUInt16 select = static_cast<ViUInt16>(ctl | 0x40);
    const ViUInt16 deselect = static_cast<ViUInt16>(ctl & 0xFFBF);

    out(4, select);
    Delay(0.001);
    bit(1), bit(0), bit(0);
    for (int i = 0; i < 10; ++i)
        out(8, 0xFFFF);
    out(4, deselect);
    Delay(0.011);
    for (int n = 0; n < count && status >= VI_SUCCESS; ++n) {
        out(4, select);
        Delay(0.001);
        bit(1), bit(0), bit(1);
        // The address goes out highest bit first in ten bits, which reaches words 0 to 1023, while
        // the data below goes lowest bit first.
        for (int a = 9; a >= 0; --a)
            bit((n >> a) & 1);
        for (int d = 0; d < 16; ++d)
            bit((words[n] >> d) & 1);
        out(4, deselect);
        Delay(0.011);
    }
    out(4, select);
    bit(1), bit(0), bit(0);
    for (int i = 0; i < 10; ++i)
        bit(0);
    out(4, deselect);
    return status < VI_SUCCESS ? status : VI_SUCCESS;
}

} // namespace simtest
