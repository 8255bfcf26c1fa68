// The TARVO source module: 16 channels, each with a current DAC and a
// voltage DAC, a direct and an attenuated voltage path, output relays, an ADC
// and the 93C86 EEPROM that keeps the calibration image across restarts.
#pragma once

#include "sim/instruments/device.h"
#include "sim/instruments/eeprom_state.h"
#include "sim/instruments/error_model.h"
#include "sim/instruments/microwire_eeprom.h"

#include <array>
#include <mutex>
#include <string>

namespace tv::sim {

class TarvoModule final : public Device {
public:
    static constexpr double kOpenCircuit = 1e15; // ohms

    // Reads the EEPROM contents from stateFile (blank when it does not exist).
    TarvoModule(Identity identity, const TarvoConfig &config, std::string stateFile);

    // What the terminals deliver into a load of the given resistance: the
    // voltage across it and the current through it. Channels switched on
    // together are tied: their currents add and their voltages average.
    struct Output {
        double volts = 0.0;
        double amps = 0.0;
    };
    Output drive(double loadOhms);

    const MicrowireEeprom &eeprom() const { return eeprom_; }
    const std::string &stateFile() const { return stateFile_; }
    // Output relays, bit n-1 = channel n; shown in outputsStateFile(stateFile())
    // from the first change on.
    std::uint16_t relays() const { return outputs_; }

protected:
    std::uint16_t readRegister(unsigned offset) override;
    void writeRegister(unsigned offset, std::uint16_t value) override;

private:
    struct Channel {
        std::uint16_t currentCode = 0x8000;
        std::uint16_t voltageCode = 0x8000;
        std::uint16_t setup = 0;
    };

    void reset();
    Output channelOutput(int index, double loadOhms) const;
    double sourceVoltage(int index) const; // V, what the voltage DAC path produces
    double sourceCurrent(int index) const; // mA, what the current DAC path produces
    Channel *selected();
    void persist(const MicrowireEeprom::Contents &contents);
    void setRelays(std::uint16_t relays);
    void warnNotSaved(const std::string &file, const std::string &reason);

    TarvoConfig config_;
    ModuleErrors errors_;
    std::string stateFile_;
    OutputsFile outputsFile_;
    MicrowireEeprom eeprom_;
    std::array<Channel, 16> channels_{};
    std::uint16_t outputs_ = 0;
    std::uint16_t control_ = 0;
    unsigned channel_ = 0;
    std::int16_t adcResult_ = 0;
    double selfTestStart_ = 0.0;
    double selfTestDoneAt_ = -1.0;
    double load_ = kOpenCircuit; // what the terminals were last wired to
    bool warnedPersist_ = false;
    // The meters observe the outputs from their own sessions, which may run
    // on other threads than the one writing the registers.
    std::mutex physics_;
};

} // namespace tv::sim
