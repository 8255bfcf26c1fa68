// What a bench file describes, after reading and checking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::sim {

constexpr int kMakerId = 0xC5A;

enum class ModuleKind { Tarvo, Hpe1412, Voltra, Voltrix, Korbus, Other };
enum class MeterKind { Hpe1412, Hp3458a, Voltra, Voltrix, Mvoltrix };

// One error term per path; unset values come from the seed.
struct PathErrorSpec {
    std::optional<double> gain;         // relative
    std::optional<double> offset;       // V or mA
    std::optional<double> nonlinearity; // peak deviation, V or mA
};

struct ChannelErrorSpec {
    int channel = 0; // 1..16
    PathErrorSpec current, voltage, fine;
};

struct ErrorSpec {
    std::uint64_t seed = 0;
    double scale = 1.0;
    std::vector<ChannelErrorSpec> channels;
};

struct TarvoSpec {
    std::string eeprom; // state file as written in the bench file
    ErrorSpec errors;
    double adcGain = 0.883;
    double adcOffset = 0.0; // V
    int selfTest = 0;
    int revision = 0x0103;
};

struct MeterSpec {
    MeterKind kind = MeterKind::Voltra;
    double noise = 1e-5;         // standard deviation as a fraction of the range, at 1 PLC
    double resolution = 1e-7;    // fraction of the range
    double linePeriod = 0.02;    // seconds per power-line cycle
    double overhead = 0.005;     // seconds per reading beyond integration
    double voltageInput = 1e7;   // ohms
    double currentInput = 5.0;   // ohms
    double resistance = 100.0;   // ohms on the four-wire terminals
    std::uint64_t seed = 0;
    std::string serial;
};

struct MezzanineSpec {
    int position = 0;
    int type = 0;
    std::optional<MeterSpec> meter; // a multimeter mezzanine
};

struct ModuleSpec {
    int slot = 0;
    int la = 0;
    int manufacturer = kMakerId;
    int model = 0;
    ModuleKind kind = ModuleKind::Other;
    TarvoSpec tarvo;
    MeterSpec meter;
    std::string idn;
    std::vector<MezzanineSpec> mezzanines;
};

struct CrateSpec {
    int interfaceType = 2; // 2 VXI, 3 GPIB-VXI
    int board = 0;
    int mainframeLa = 0;
    std::vector<ModuleSpec> modules;
};

struct BoxSpec {
    std::string resource;
    std::string idn;
    std::string address; // network boxes only
    std::vector<MezzanineSpec> mezzanines;
};

struct GpibMeterSpec {
    std::string resource;
    MeterSpec meter;
};

struct BenchSpec {
    std::string file;     // where it was read from; empty for the empty bench
    std::string stateDir; // as written: "user", a folder, or empty
    std::vector<CrateSpec> crates;
    std::vector<GpibMeterSpec> gpib;
    std::vector<BoxSpec> usb;
    std::vector<BoxSpec> network;
};

// Resource name of a crate module.
std::string vxiResourceName(const CrateSpec &crate, int la);

} // namespace tarvo::sim
