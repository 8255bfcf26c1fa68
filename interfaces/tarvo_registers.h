// The TARVO module's registers in its A16 window (16-bit, byte offsets): the
// hardware contract the driver, the flash write and the simulated module share.
// 0x00..0x06 are the VXI configuration registers.
#pragma once

#include <cstdint>

namespace tv::reg {

constexpr unsigned kId = 0x00;         // R: device class, address space, maker
constexpr unsigned kDeviceType = 0x02; // R: model code
constexpr unsigned kControl = 0x04;    // W: control; R: status
constexpr unsigned kSerial = 0x08;     // W: one EEPROM clock, bit 0 = data in; R: bit 0 = data out
constexpr unsigned kChannel = 0x0A;    // R/W: channel 1..16 the next four registers address
constexpr unsigned kCurrentDac = 0x0C; // R/W: current DAC code of that channel
constexpr unsigned kVoltageDac = 0x0E; // R/W: voltage DAC code of that channel
constexpr unsigned kSetup = 0x10;      // R/W: path and priority of that channel
constexpr unsigned kOutputs = 0x12;    // R/W: output relays, bit n-1 = channel n
constexpr unsigned kAdcStart = 0x14;   // W: channel number, starts one conversion
constexpr unsigned kAdcResult = 0x16;  // R: signed reading, +-32767 = +-10 V
constexpr unsigned kRevision = 0x18;   // R: module revision, 0x0103 = 1.03
constexpr unsigned kSelfTest = 0x1A;   // W: starts the self-test; R: result, 0 = passed

constexpr std::uint16_t kControlReset = 0x0001;        // self-clearing
constexpr std::uint16_t kControlEepromSelect = 0x0040; // EEPROM chip select
constexpr std::uint16_t kStatusPassed = 0x0004;        // last self-test passed
constexpr std::uint16_t kStatusReady = 0x0008;

// Words written to kSerial: one clock with data bit 0 or 1.
constexpr std::uint16_t kSerialBit0 = 0xFFF0;
constexpr std::uint16_t kSerialBit1 = 0xFFF1;

constexpr std::uint16_t kSetupFine = 0x0001;            // voltage through the x0.3 attenuator
constexpr std::uint16_t kSetupCurrentPriority = 0x0002; // current is the set value, voltage the limit

constexpr std::uint16_t kSelfTestRunning = 0x8000;
constexpr double kSelfTestTime = 0.1; // seconds

constexpr std::uint16_t kCodeZero = 32768; // DAC code of zero output
constexpr double kCodesPerUnit = 3276.7;   // codes per V or per mA
constexpr double kFineAttenuation = 0.3;

} // namespace tv::reg
