// The module's serial EEPROM written word by word through two registers:
// a control register whose bit 6 selects the chip, and a serial register
// that shifts bit 0 of every word written into the memory.
#include "panel/calibration/calibration.h"

#include "panel/calibration/calib_sheet.h"
#include "platform/core/clock.h"
#include "platform/ui/ui.h"

#include "interfaces/tarvo_registers.h"

namespace {

namespace reg = tv::reg;

const ViUInt16 kAllOnes = 0xFFFF;
const int kAddressBits = 10;
const int kMaxWords = 1 << kAddressBits;
const double kSelectSettle = 0.001;
const double kSelfTimedWrite = 0.011;

uint16_t imageWord(const uint8_t *bytes, int n, int count, uint32_t checksum)
{
    if (n == count - 2)
        return static_cast<uint16_t>(checksum & 0xFFFF);
    if (n == count - 1)
        return static_cast<uint16_t>(checksum >> 16);
    const std::size_t at = 2 * static_cast<std::size_t>(n);
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// One Microwire conversation: every access stops at the first VISA error.
class SerialLink {
public:
    SerialLink(ViSession session, ViUInt16 control) : vi_(session), ctl_(control) {}

    bool select() { return out(reg::kControl, ctl_ | reg::kControlEepromSelect); }
    bool deselect() { return out(reg::kControl, ctl_ & static_cast<ViUInt16>(~reg::kControlEepromSelect)); }
    bool bit(int b) { return out(reg::kSerial, b ? reg::kSerialBit1 : reg::kSerialBit0); }
    bool raw(ViUInt16 word) { return out(reg::kSerial, word); }
    bool header(int op1, int op0) { return bit(1) && bit(op1) && bit(op0); }
    ViStatus failure() const { return failure_; }

    // Leaves the memory write-protected after a broken conversation; the
    // partial command is dropped when the chip select falls.
    void makeSafe()
    {
        recovering_ = true;
        deselect();
        Delay(kSelfTimedWrite);
        select();
        header(0, 0);
        for (int i = 0; i < kAddressBits; ++i)
            bit(0);
        deselect();
    }

private:
    bool out(ViBusAddress offset, ViUInt16 word)
    {
        const ViStatus st = viOut16(vi_, VI_A16_SPACE, offset, word);
        if (recovering_)
            return true; // best effort: try every access
        if (st < 0)
            failure_ = st;
        return st >= 0;
    }

    ViSession vi_;
    ViUInt16 ctl_;
    ViStatus failure_ = VI_SUCCESS;
    bool recovering_ = false;
};

bool sendEnable(SerialLink &link)
{
    if (!link.select())
        return false;
    Delay(kSelectSettle);
    if (!link.header(0, 0))
        return false;
    for (int i = 0; i < kAddressBits; ++i)
        if (!link.raw(kAllOnes))
            return false;
    if (!link.deselect())
        return false;
    Delay(kSelfTimedWrite);
    return true;
}

bool sendWord(SerialLink &link, int address, uint16_t word)
{
    if (!link.select())
        return false;
    Delay(kSelectSettle);
    if (!link.header(0, 1))
        return false;
    for (int i = kAddressBits - 1; i >= 0; --i)
        if (!link.bit((address >> i) & 1))
            return false;
    for (int i = 0; i < 16; ++i)
        if (!link.bit((word >> i) & 1))
            return false;
    if (!link.deselect())
        return false;
    // The memory's self-timed write; its ready line is not polled. The
    // progress shown meanwhile takes none of the time on top.
    const tv::Deadline written(kSelfTimedWrite);
    ui::SetProgress(address + 1);
    written.wait();
    return true;
}

bool sendDisable(SerialLink &link)
{
    if (!link.select())
        return false;
    if (!link.header(0, 0))
        return false;
    for (int i = 0; i < kAddressBits; ++i)
        if (!link.bit(0))
            return false;
    return link.deselect();
}

} // namespace

namespace calib {

uint32_t imageChecksum(const void *words, int count)
{
    const auto *bytes = static_cast<const uint8_t *>(words);
    uint32_t sum = 0;
    for (int n = 0; n < 2 * count - 4; ++n)
        sum += bytes[n];
    return sum;
}

} // namespace calib

ViStatus writeFlash(ViSession session, const void *words, int count)
{
    if (!words || count < 2 || count > kMaxWords)
        return VI_ERROR_INV_PARAMETER;
    const auto *bytes = static_cast<const uint8_t *>(words);
    const uint32_t checksum = calib::imageChecksum(words, count);

    ViUInt16 ctl = 0;
    const ViStatus st = viIn16(session, VI_A16_SPACE, reg::kControl, &ctl);
    if (st < 0)
        return st; // nothing sent yet: the memory is as it was

    SerialLink link(session, ctl);
    bool ok = sendEnable(link);
    for (int n = 0; ok && n < count; ++n)
        ok = sendWord(link, n, imageWord(bytes, n, count, checksum));
    if (ok)
        ok = sendDisable(link);
    if (ok)
        return VI_SUCCESS;
    link.makeSafe();
    return link.failure();
}
