#include "sim/instruments/device.h"

#include "platform/core/clock.h"
#include "platform/core/interruption.h"
#include "platform/visa/visa_extras.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tv::sim {

namespace {

// Why a register access is refused, or VI_SUCCESS: only crate modules have
// registers, in A16 space, at even offsets inside the device's window.
ViStatus registerAccessRefused(bool crateModule, ViUInt16 space, ViBusAddress offset)
{
    if (!crateModule)
        return VI_ERROR_NSUP_OPER;
    if (space != VI_A16_SPACE)
        return VI_ERROR_INV_SPACE;
    if (offset >= Device::kA16Window || offset % 2 != 0)
        return VI_ERROR_INV_OFFSET;
    return VI_SUCCESS;
}

} // namespace

ViStatus Device::getAttribute(ViAttr attr, void *value)
{
    const Identity &id = identity_;
    switch (attr) {
    case VI_ATTR_INTF_TYPE: *static_cast<ViUInt16 *>(value) = id.interfaceType; return VI_SUCCESS;
    case VI_ATTR_TCPIP_ADDR:
        if (id.interfaceType != VI_INTF_TCPIP)
            return VI_ERROR_NSUP_ATTR;
        {
            auto *text = static_cast<ViChar *>(value);
            const std::size_t n = std::min<std::size_t>(id.tcpipAddress.size(), 255);
            std::memcpy(text, id.tcpipAddress.data(), n);
            text[n] = '\0';
        }
        return VI_SUCCESS;
    case VI_ATTR_MANF_NAME:
    case VI_ATTR_MODEL_NAME: {
        const std::string &name = attr == VI_ATTR_MANF_NAME ? id.manufacturerName : id.modelName;
        if (name.empty())
            return VI_ERROR_NSUP_ATTR;
        auto *text = static_cast<ViChar *>(value);
        const std::size_t n = std::min<std::size_t>(name.size(), 255);
        std::memcpy(text, name.data(), n);
        text[n] = '\0';
        return VI_SUCCESS;
    }
    default: break;
    }
    if (!isCrateModule())
        return VI_ERROR_NSUP_ATTR;
    switch (attr) {
    case VI_ATTR_SLOT: *static_cast<ViInt16 *>(value) = static_cast<ViInt16>(id.slot); return VI_SUCCESS;
    case VI_ATTR_MANF_ID: *static_cast<ViUInt16 *>(value) = static_cast<ViUInt16>(id.manufacturer); return VI_SUCCESS;
    case VI_ATTR_MODEL_CODE: *static_cast<ViUInt16 *>(value) = static_cast<ViUInt16>(id.model); return VI_SUCCESS;
    case VI_ATTR_MAINFRAME_LA: *static_cast<ViInt16 *>(value) = static_cast<ViInt16>(id.mainframeLa); return VI_SUCCESS;
    case VI_ATTR_VXI_LA: *static_cast<ViInt16 *>(value) = static_cast<ViInt16>(id.la); return VI_SUCCESS;
    default: return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus Device::in16(ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    if (const ViStatus refused = registerAccessRefused(isCrateModule(), space, offset))
        return refused;
    switch (offset) {
    case 0x00: // ID: device class (message- or register-based), A16 only, maker
        *value = static_cast<ViUInt16>((messageBased() ? 0xB000 : 0xF000) | (identity_.manufacturer & 0x0FFF));
        break;
    case 0x02: *value = static_cast<ViUInt16>(identity_.model); break;
    default: *value = readRegister(static_cast<unsigned>(offset));
    }
    return VI_SUCCESS;
}

ViStatus Device::out16(ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    if (const ViStatus refused = registerAccessRefused(isCrateModule(), space, offset))
        return refused;
    if (offset >= 0x04)
        writeRegister(static_cast<unsigned>(offset), value);
    return VI_SUCCESS;
}

ViStatus Device::write(const char *data, ViUInt32 count, ViUInt32 *written)
{
    if (!messageBased())
        return VI_ERROR_NSUP_OPER;
    std::string command(data ? data : "", count);
    while (!command.empty() && std::strchr("\r\n \t", command.back()))
        command.pop_back();
    const auto start = command.find_first_not_of(" \t");
    command.erase(0, start == std::string::npos ? command.size() : start);
    // A new command discards an answer nobody read, as an instrument's output queue does.
    constexpr std::size_t kKept = 4000;
    if (exchanges_.size() >= kKept)
        exchanges_.erase(exchanges_.begin(), exchanges_.begin() + kKept / 2);
    exchanges_.push_back("> " + command);
    if (replyPending_)
        replyDiscarded();
    output_.clear();
    replyPending_ = false;
    const std::optional<std::string> reply = handleMessage(command);
    const double readyAt = replyReadyAt();
    if (reply)
        hold(*reply, readyAt);
    if (written)
        *written = count;
    return VI_SUCCESS;
}

void Device::hold(std::string reply, double readyAt)
{
    exchanges_.push_back("< " + reply);
    output_ = std::move(reply);
    replyPending_ = true;
    repliedAt_ = currentClock().now();
    readyAt_ = readyAt;
}

ViStatus Device::read(char *buffer, ViUInt32 count, ViUInt32 *got)
{
    if (!messageBased())
        return VI_ERROR_NSUP_OPER;
    if (!replyPending_) {
        if (std::optional<std::string> late = readWithNothingToRead()) {
            const double readyAt = replyReadyAt();
            hold(std::move(*late), readyAt);
        }
    }
    // Each read waits its own time-out from its own start, for nothing that
    // will come, or for a reply still being measured; a reply that missed
    // the read stays for the next one. An endless wait for nothing lasts
    // until the process is interrupted.
    const double now = currentClock().now();
    // Time that runs backwards means another clock took over: the reply is there.
    const double wait = !replyPending_ ? std::numeric_limits<double>::infinity()
        : now < repliedAt_             ? 0.0
                                       : readyAt_ - now;
    if (wait > timeout())
        return waitUnlessInterrupted(timeout()) ? VI_ERROR_TMO : VI_ERROR_ABORT;
    if (wait > 0.0 && !waitUnlessInterrupted(wait))
        return VI_ERROR_ABORT;
    // Replies end with END on their last byte and carry no line terminator.
    const std::size_t n = std::min<std::size_t>(count, output_.size());
    std::memcpy(buffer, output_.data(), n);
    output_.erase(0, n);
    if (got)
        *got = static_cast<ViUInt32>(n);
    if (!output_.empty())
        return VI_SUCCESS_MAX_CNT;
    replyPending_ = false;
    replyRead();
    return VI_SUCCESS;
}

ViStatus Device::clear()
{
    if (!messageBased())
        return VI_ERROR_NSUP_OPER;
    output_.clear();
    replyPending_ = false;
    clearLanguage();
    return VI_SUCCESS;
}

ViStatus Device::readStatusByte(ViUInt16 *status)
{
    if (!messageBased())
        return VI_ERROR_NSUP_OPER;
    constexpr ViUInt16 kMessageAvailable = 0x10;
    constexpr ViUInt16 kRequestService = 0x40;
    // A reply still being measured is not in the output queue yet.
    const double now = currentClock().now();
    const bool available = replyPending_ && (now < repliedAt_ || !(readyAt_ > now));
    ViUInt16 byte = static_cast<ViUInt16>((statusByte() & ~(kMessageAvailable | kRequestService)) |
                                          (available ? kMessageAvailable : 0));
    // IEEE 488.2: the summary of every enabled bit, worked out after the
    // message-available bit is in.
    if (byte & serviceRequestEnable() & ~kRequestService)
        byte |= kRequestService;
    *status = byte;
    return VI_SUCCESS;
}

std::optional<std::string> Device::handleMessage(const std::string &) { return "ERR 1"; }

std::uint16_t Device::readRegister(unsigned) { return 0; }

void Device::writeRegister(unsigned, std::uint16_t) {}

} // namespace tv::sim
