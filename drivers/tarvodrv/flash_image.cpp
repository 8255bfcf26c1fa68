/*
 * Reads the calibration image bit by bit from a serial EEPROM through the module's registers,
 * tests it, and copies it into a CalcRecord. The image is held as 16-bit words, while the validity
 * test and the copy work on its bytes, low byte first. Testing and copying are separate steps:
 * copyImageToRecord looks at neither the tag nor the sum.
 */
#include "drivers/tarvodrv/flash_image.h"

#include "interfaces/tarvo_registers.h"

#include <cstddef>
#include <cstring>

namespace tv::drivers {

namespace {

std::array<std::uint8_t, CALC_IMAGE_BYTES> bytesOf(const FlashImage &image)
{
    std::array<std::uint8_t, CALC_IMAGE_BYTES> bytes{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(image[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(image[i] >> 8);
    }
    return bytes;
}

} // namespace

ViStatus readFlashImage(ViSession vi, FlashImage &image)
{
    ViUInt16 control = 0;
    ViStatus status = viIn16(vi, VI_A16_SPACE, reg::kControl, &control);
    if (status < VI_SUCCESS)
        return status;
    // Once a transfer has failed, further calls do nothing, so the first error is the one
    // returned.
    auto out = [&](ViBusAddress offset, ViUInt16 value) {
        if (status >= VI_SUCCESS)
            status = viOut16(vi, VI_A16_SPACE, offset, value);
    };
    out(reg::kControl, control | reg::kControlEepromSelect);
    // Start bit, read opcode 10, address 0.
    out(reg::kSerial, reg::kSerialBit1);
    out(reg::kSerial, reg::kSerialBit1);
    out(reg::kSerial, reg::kSerialBit0);
    for (int i = 0; i < 10; ++i)
        out(reg::kSerial, reg::kSerialBit0);
    // The address is sent only once; the words follow one another without a new command. After a
    // failure the rest of the image keeps its old content.
    for (std::size_t n = 0; n < image.size() && status >= VI_SUCCESS; ++n) {
        std::uint16_t word = 0;
        for (int bit = 0; bit < 16 && status >= VI_SUCCESS; ++bit) {
            out(reg::kSerial, reg::kSerialBit0);
            ViUInt16 dataOut = 0;
            if (status >= VI_SUCCESS)
                status = viIn16(vi, VI_A16_SPACE, reg::kSerial, &dataOut);
            // Bits arrive lowest first: ones in rounds 0 and 2 alone make the word 5.
            if (dataOut & 1)
                word = static_cast<std::uint16_t>(word | (1u << bit));
        }
        image[n] = word;
    }
    // Deselect even after a failure, so the chip is not left mid-command.
    const ViStatus deselected =
        viOut16(vi, VI_A16_SPACE, reg::kControl, static_cast<ViUInt16>(control & ~reg::kControlEepromSelect));
    return status < VI_SUCCESS ? status : deselected;
}

bool imageBlank(const FlashImage &image)
{
    // Erased EEPROM cells read as ones.
    for (std::uint16_t word : image)
        if (word != 0xFFFF)
            return false;
    return true;
}

bool imageValid(const FlashImage &image)
{
    const auto bytes = bytesOf(image);
    std::int32_t tag = 0;
    std::memcpy(&tag, bytes.data(), sizeof tag);
    if (tag != CALC_TAG && tag != CALC_TAG_OLD)
        return false;
    std::uint32_t sum = 0;
    // Adds up the bytes, tag included, up to the last four, which hold the stored sum.
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i)
        sum += bytes[i];
    std::uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + bytes.size() - 4, sizeof stored);
    return sum == stored;
}

void copyImageToRecord(const FlashImage &image, CalcRecord &calc)
{
    const auto bytes = bytesOf(image);
    // The bytes must match the memory layout of CalcRecord from CALC_IMAGE_OFFSET on, so moving
    // its fields breaks this copy. Anything outside that span keeps its value.
    std::memcpy(reinterpret_cast<std::uint8_t *>(&calc) + CALC_IMAGE_OFFSET, bytes.data(), bytes.size());
}

} // namespace tv::drivers
