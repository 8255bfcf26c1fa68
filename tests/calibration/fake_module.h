// A stand-in for everything the calibration sheet talks to, so its tests see
// every driver call, every register access and every reading exactly:
// the source driver, the module's registers with a serial EEPROM behind them,
// the multimeter layer and the notice panel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "interfaces/visa.h"
#include "math/tarvo_math/tarvo_math.h"

namespace fake {

constexpr ViStatus kFailure = VI_ERROR_IO;
constexpr ViUInt16 kControlStart = 0x12B5; // bit 6 clear, others not

struct Config {
    int chan;
    double current, voltage;
    int mode;
    bool operator==(const Config &) const = default;
};

struct RegisterAccess {
    bool write;
    uint64_t offset;
    ViUInt16 value;
};

// Microwire memory of 1024 16-bit words fed one bit per serial write; data
// arrive least significant bit first.
struct Eeprom {
    std::array<uint16_t, 1024> words{};
    bool writeEnabled = false;
    bool selected = false;
    std::vector<int> bits;
    int malformedWords = 0; // serial words other than 0xFFF0/0xFFF1/0xFFFF
    void control(ViUInt16 value);
    void serial(ViUInt16 value);
};

struct Module {
    CalcRecord record{};
    bool open = true;

    std::vector<std::string> calls; // "reset", "switch 3 1", "config", ...
    std::vector<Config> configs;
    std::map<std::string, int> callCount;
    // Call number (1-based, per function name) that fails with kFailure.
    std::map<std::string, int> failAt;
    ViStatus resetStatus = VI_SUCCESS;

    // What a channel really delivers for the set value (mA or V).
    std::function<double(int chan, double set)> output = [](int, double set) { return set; };
    std::array<Config, 17> lastConfig{};
    int on = 0; // channel whose output is on
    ViInt16 adcReading = 0;

    ViUInt16 controlRegister = kControlStart;
    std::vector<RegisterAccess> registerAccesses;
    int registerFailAt = 0; // 1-based access number, 0 = none
    Eeprom eeprom;

    // Multimeter.
    bool meterOpen = true;
    std::vector<int> meterFunctions;
    std::vector<double> meterRanges;
    std::vector<std::string> notices; // "show <text>" / "hide"

    ViStatus count(const std::string &name);
};

Module &module();
void resetModule();

// Serial words the write sent, in order (writes to offset 8 only).
std::vector<ViUInt16> serialStream();

} // namespace fake
