// One simulated instrument as VISA sessions reach it: its identity (the
// attributes), the VXI configuration registers of crate modules, and a
// message channel for message-based instruments.
#pragma once

#include "platform/visa/backend.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tv::sim {

struct Identity {
    std::string resource;
    ViUInt16 interfaceType = VI_INTF_VXI;
    // Crate modules only.
    int slot = -1;
    int manufacturer = 0;
    int model = 0;
    int mainframeLa = 0;
    int la = 0;
    // Network boxes only.
    std::string tcpipAddress;
    // VI_ATTR_MANF_NAME and VI_ATTR_MODEL_NAME of crate modules and USB boxes.
    std::string manufacturerName;
    std::string modelName;
};

class Device : public visa::Instrument {
public:
    static constexpr unsigned kA16Window = 0x40; // a VXI device's share of A16

    explicit Device(Identity identity) : identity_(std::move(identity)) {}

    std::string resourceName() const override { return identity_.resource; }
    ViStatus getAttribute(ViAttr attr, void *value) override;
    ViStatus in16(ViUInt16 space, ViBusAddress offset, ViUInt16 *value) override;
    ViStatus out16(ViUInt16 space, ViBusAddress offset, ViUInt16 value) override;
    ViStatus write(const char *data, ViUInt32 count, ViUInt32 *written) override;
    ViStatus read(char *buffer, ViUInt32 count, ViUInt32 *got) override;
    ViStatus clear() override;
    ViStatus readStatusByte(ViUInt16 *status) override;

    const Identity &identity() const { return identity_; }
    // The latest messages, oldest first: "> command" as it arrived and
    // "< reply" when there was one.
    const std::vector<std::string> &exchanges() const { return exchanges_; }

protected:
    bool isCrateModule() const
    {
        return identity_.interfaceType == VI_INTF_VXI || identity_.interfaceType == VI_INTF_GPIB_VXI;
    }
    virtual bool messageBased() const { return false; }
    // The reply to a command, or none: then a read times out, as on an
    // instrument whose language answers that command with silence. It is
    // given at once; replyReadyAt says when it is there to be read.
    virtual std::optional<std::string> handleMessage(const std::string &command);
    // When the reply just given is there, on the clock (-infinity: at once,
    // +infinity: never); asked once after each reply.
    virtual double replyReadyAt() { return -std::numeric_limits<double>::infinity(); }
    // A device clear reached the instrument's language; the reply is already gone.
    virtual void clearLanguage() {}
    // The status byte without its message-available bit (0x10), which the
    // device adds while a reply waits to be read.
    virtual ViUInt16 statusByte() { return 0; }
    // The service request enable register: the status byte's summary bit
    // (0x40) is set while a bit it enables is.
    virtual ViUInt16 serviceRequestEnable() { return 0; }
    virtual void replyDiscarded() {}
    virtual void replyRead() {}
    // A read found no answer waiting: the answer the read brings, if any.
    virtual std::optional<std::string> readWithNothingToRead() { return std::nullopt; }
    // Registers past the VXI configuration registers.
    virtual std::uint16_t readRegister(unsigned offset);
    virtual void writeRegister(unsigned offset, std::uint16_t value);

private:
    Identity identity_;
    // Takes a reply just given: it is there to be read from readyAt on.
    void hold(std::string reply, double readyAt);

    std::string output_;
    bool replyPending_ = false;
    double repliedAt_ = 0.0;
    double readyAt_ = 0.0;
    std::vector<std::string> exchanges_;
};

// A crate module with nothing behind its configuration registers.
class PlainModule final : public Device {
public:
    using Device::Device;
};

} // namespace tv::sim
