// What a bench file describes, after reading and checking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::sim {

constexpr int kMakerId = 0xC5A;

enum class ModuleKind { Tarvo, Hpe1412, Voltra, Voltrix, Korbus, Other };
enum class MeterKind { Hpe1412, Hp3458a, Voltra, Voltrix, Mvoltrix };

// One error term per path; unset values come from the seed.
struct PathErrorConfig {
    std::optional<double> gain;         // relative
    std::optional<double> offset;       // V or mA
    std::optional<double> nonlinearity; // peak deviation, V or mA
};

struct ChannelErrorConfig {
    int channel = 0; // 1..16
    PathErrorConfig current, voltage, fine;
};

struct ErrorConfig {
    std::uint64_t seed = 0;
    double scale = 1.0;
    std::vector<ChannelErrorConfig> channels;
};

struct TarvoConfig {
    std::string eeprom; // state file as written in the bench file
    ErrorConfig errors;
    double adcGain = 0.883;
    double adcOffset = 0.0; // V
    int selfTest = 0;
    int revision = 0x0103;
};

struct MeterConfig {
    MeterKind kind = MeterKind::Voltra;
    double noise = 1e-5;             // standard deviation as a fraction of the range, at 1 PLC
    double resolution = 1e-7;        // fraction of the range
    double linePeriod = 0.02;        // seconds per power-line cycle
    double overhead = 0.005;         // seconds per reading beyond integration
    double autoTriggerDelay = 0.001; // seconds from trigger to reading while the delay is automatic
    double voltageInput = 1e7;       // ohms
    double currentInput = 5.0;       // ohms
    double resistance = 100.0;       // ohms on the four-wire terminals
    std::uint64_t seed = 0;
    std::string serial;
};

struct MezzanineConfig {
    int position = 0;
    int type = 0;
    std::optional<MeterConfig> meter; // a multimeter mezzanine
};

struct ModuleConfig {
    int slot = 0;
    int la = 0;
    int manufacturer = kMakerId;
    int model = 0;
    ModuleKind kind = ModuleKind::Other;
    TarvoConfig tarvo;
    MeterConfig meter;
    std::string idn;
    std::vector<MezzanineConfig> mezzanines;
};

struct CrateConfig {
    int interfaceType = 2; // 2 VXI, 3 GPIB-VXI
    int board = 0;
    int mainframeLa = 0;
    std::vector<ModuleConfig> modules;
};

struct BoxConfig {
    std::string resource;
    std::string idn;
    std::string address; // network boxes only
    std::vector<MezzanineConfig> mezzanines;
};

struct GpibMeterConfig {
    std::string resource;
    MeterConfig meter;
};

struct BenchConfig {
    std::string file;          // where it was read from; empty for the empty bench
    std::string stateDir;      // as written: "user", a folder, or empty
    std::string stateOverride; // the folder the program chose for every state file, or empty
    std::vector<CrateConfig> crates;
    std::vector<GpibMeterConfig> gpib;
    std::vector<BoxConfig> usb;
    std::vector<BoxConfig> network;
};

// Resource name of a crate module.
std::string vxiResourceName(const CrateConfig &crate, int la);

} // namespace tv::sim
