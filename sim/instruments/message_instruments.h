// The message-based instruments of a bench: multimeters (crate modules or on
// GPIB), each speaking its own command language, and mezzanine carriers
// (crate modules, USB or network boxes).
//
// Carriers answer *IDN?, *RST, "MEZ? <position>" with "<present>,<type>",
// and pass "M<position>:<command>" on to the multimeter at that position.
#pragma once

#include "sim/instruments/device.h"
#include "sim/instruments/meter_language.h"
#include "sim/instruments/multimeter.h"

#include <map>
#include <memory>

namespace tv::sim {

class MeterInstrument final : public Device {
public:
    MeterInstrument(Identity identity, std::unique_ptr<MeterLanguage> meter)
        : Device(std::move(identity)), meter_(std::move(meter))
    {
    }

protected:
    bool messageBased() const override { return true; }
    std::optional<std::string> handleMessage(const std::string &command) override { return meter_->handle(command); }
    double replyReadyAt() override { return meter_->replyReadyAt(); }
    void clearLanguage() override { meter_->clear(); }
    ViUInt16 statusByte() override { return meter_->statusByte(); }
    ViUInt16 serviceRequestEnable() override { return meter_->serviceRequestEnable(); }
    void replyDiscarded() override { meter_->replyDiscarded(); }
    void replyRead() override { meter_->replyRead(); }
    std::optional<std::string> readWithNothingToRead() override { return meter_->readWithNothingToRead(); }

private:
    std::unique_ptr<MeterLanguage> meter_;
};

class Carrier final : public Device {
public:
    struct Mezzanine {
        int type = 0;
        std::unique_ptr<Multimeter> meter; // null for mezzanines that are not multimeters
    };

    Carrier(Identity identity, std::string idn, std::map<int, Mezzanine> mezzanines)
        : Device(std::move(identity)), idn_(std::move(idn)), mezzanines_(std::move(mezzanines))
    {
    }

protected:
    bool messageBased() const override { return true; }
    std::optional<std::string> handleMessage(const std::string &command) override;
    double replyReadyAt() override;
    void clearLanguage() override { forEachMeter(&Multimeter::replyLost); }
    void replyDiscarded() override { forEachMeter(&Multimeter::replyLost); }
    void replyRead() override { forEachMeter(&Multimeter::replyRead); }

private:
    void forEachMeter(void (Multimeter::*act)())
    {
        for (auto &[position, mezzanine] : mezzanines_)
            if (mezzanine.meter)
                ((*mezzanine.meter).*act)();
    }

    std::string idn_;
    std::map<int, Mezzanine> mezzanines_;
};

} // namespace tv::sim
