#include "sim/instruments/tarvo_module.h"

#include "platform/core/clock.h"
#include "sim/instruments/eeprom_state.h"
#include "interfaces/tarvo_registers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tv::sim {

namespace {

double now() { return currentClock().now(); }

double nominalVolts(std::uint16_t code) { return (code - 32768.0) / reg::kCodesPerUnit; }

// The current DAC is wired inverted: low codes source positive current.
double nominalMilliamps(std::uint16_t code) { return (32768.0 - code) / reg::kCodesPerUnit; }

double signOf(double value) { return value < 0.0 ? -1.0 : 1.0; }

} // namespace

TarvoModule::TarvoModule(Identity identity, const TarvoConfig &config, std::string stateFile)
    : Device(std::move(identity)), config_(config), errors_(makeModuleErrors(config.errors)),
      stateFile_(std::move(stateFile)), outputsFile_(outputsStateFile(stateFile_)),
      eeprom_(loadEepromState(stateFile_), [this](const MicrowireEeprom::Contents &c) { persist(c); })
{
}

void TarvoModule::warnNotSaved(const std::string &file, const std::string &reason)
{
    if (warnedPersist_)
        return;
    warnedPersist_ = true;
    std::fprintf(stderr, "simulated bench: state not saved to %s: %s\n", file.c_str(), reason.c_str());
}

void TarvoModule::persist(const MicrowireEeprom::Contents &contents)
{
    std::string reason;
    if (!saveEepromState(stateFile_, contents, reason))
        warnNotSaved(stateFile_, reason);
}

void TarvoModule::setRelays(std::uint16_t relays)
{
    if (relays == outputs_)
        return;
    outputs_ = relays;
    std::string reason;
    if (!outputsFile_.save(outputs_, reason))
        warnNotSaved(outputsFile_.path(), reason);
}

void TarvoModule::reset()
{
    // The start state: every output off and at zero, so no channel left on
    // adds to what a later measurement of another channel sees.
    for (Channel &c : channels_)
        c = Channel{};
    setRelays(0);
    channel_ = 0;
    adcResult_ = 0;
}

TarvoModule::Channel *TarvoModule::selected()
{
    return (channel_ >= 1 && channel_ <= 16) ? &channels_[channel_ - 1] : nullptr;
}

std::uint16_t TarvoModule::readRegister(unsigned offset)
{
    std::lock_guard guard(physics_);
    switch (offset) {
    case reg::kControl: {
        std::uint16_t status = (control_ & reg::kControlEepromSelect) | reg::kStatusReady;
        if (config_.selfTest == 0)
            status |= reg::kStatusPassed;
        return status;
    }
    case reg::kSerial: return eeprom_.dataOut(now()) ? 1 : 0;
    case reg::kChannel: return static_cast<std::uint16_t>(channel_);
    case reg::kCurrentDac: return selected() ? selected()->currentCode : 0;
    case reg::kVoltageDac: return selected() ? selected()->voltageCode : 0;
    case reg::kSetup: return selected() ? selected()->setup : 0;
    case reg::kOutputs: return outputs_;
    case reg::kAdcResult: return static_cast<std::uint16_t>(adcResult_);
    case reg::kRevision: return static_cast<std::uint16_t>(config_.revision);
    case reg::kSelfTest:
        if (now() >= selfTestStart_ && now() < selfTestDoneAt_)
            return reg::kSelfTestRunning;
        return static_cast<std::uint16_t>(config_.selfTest);
    default: return 0;
    }
}

void TarvoModule::writeRegister(unsigned offset, std::uint16_t value)
{
    std::lock_guard guard(physics_);
    switch (offset) {
    case reg::kControl:
        if (value & reg::kControlReset)
            reset();
        control_ = value & reg::kControlEepromSelect;
        eeprom_.chipSelect((value & reg::kControlEepromSelect) != 0, now());
        break;
    case reg::kSerial: eeprom_.clock((value & 1) != 0, now()); break;
    case reg::kChannel: channel_ = value; break;
    case reg::kCurrentDac:
        if (Channel *c = selected())
            c->currentCode = value;
        break;
    case reg::kVoltageDac:
        if (Channel *c = selected())
            c->voltageCode = value;
        break;
    case reg::kSetup:
        if (Channel *c = selected())
            c->setup = value & (reg::kSetupFine | reg::kSetupCurrentPriority);
        break;
    case reg::kOutputs: setRelays(value); break;
    case reg::kAdcStart:
        if (value >= 1 && value <= 16) {
            const int index = value - 1;
            // The ADC sits behind the relay: an open channel shows its source voltage.
            const double volts = (outputs_ >> index) & 1 ? channelOutput(index, load_).volts : sourceVoltage(index);
            const double counts = std::round((volts * config_.adcGain + config_.adcOffset) * reg::kCodesPerUnit);
            adcResult_ = static_cast<std::int16_t>(std::clamp(counts, -32767.0, 32767.0));
        }
        break;
    case reg::kSelfTest:
        selfTestStart_ = now();
        selfTestDoneAt_ = selfTestStart_ + reg::kSelfTestTime;
        break;
    default: break;
    }
}

double TarvoModule::sourceVoltage(int index) const
{
    const Channel &c = channels_[index];
    const ChannelError &e = errors_[index];
    if (c.setup & reg::kSetupFine)
        return e.fine.apply(reg::kFineAttenuation * nominalVolts(c.voltageCode), 10.0 * reg::kFineAttenuation);
    return e.voltage.apply(nominalVolts(c.voltageCode), 10.0);
}

double TarvoModule::sourceCurrent(int index) const
{
    return errors_[index].current.apply(nominalMilliamps(channels_[index].currentCode), 10.0);
}

TarvoModule::Output TarvoModule::channelOutput(int index, double loadOhms) const
{
    const double volts = sourceVoltage(index);
    const double amps = sourceCurrent(index) / 1000.0;
    Output out;
    // The output settles where the first of its two limits is reached.
    if (channels_[index].setup & reg::kSetupCurrentPriority) {
        const double natural = amps * loadOhms;
        if (std::fabs(natural) <= std::fabs(volts)) {
            out.amps = amps;
            out.volts = natural;
        } else {
            out.volts = signOf(amps) * std::fabs(volts);
            out.amps = out.volts / loadOhms;
        }
    } else {
        // The current limit caps the current on the side the voltage drives
        // it; a limit that an offset has carried across zero is what flows.
        const double natural = volts / loadOhms;
        const bool within = natural >= 0.0 ? natural <= amps : natural >= amps;
        if (within) {
            out.volts = volts;
            out.amps = natural;
        } else {
            out.amps = amps;
            out.volts = out.amps * loadOhms;
        }
    }
    return out;
}

TarvoModule::Output TarvoModule::drive(double loadOhms)
{
    std::lock_guard guard(physics_);
    load_ = loadOhms;
    Output total;
    int on = 0;
    for (int i = 0; i < 16; ++i) {
        if (!((outputs_ >> i) & 1))
            continue;
        const Output one = channelOutput(i, loadOhms);
        total.volts += one.volts;
        total.amps += one.amps;
        ++on;
    }
    if (on > 1)
        total.volts /= on;
    return total;
}

} // namespace tv::sim
