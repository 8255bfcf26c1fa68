// The command language a simulated multimeter speaks over its message
// channel. The maker's own meters speak the house language of Multimeter;
// the HP E1412 speaks SCPI (scpi_meter.h) and the HP 3458A its own language
// (hp3458_meter.h), both as their published programming information gives
// them, over the same measuring Multimeter.
#pragma once

#include "interfaces/visa.h"
#include "sim/instruments/multimeter.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace tv::sim {

class MeterLanguage {
public:
    virtual ~MeterLanguage() = default;
    // The reply to one command, or none (a command, or a query that failed),
    // given at once: a reply with readings is there only when the
    // measurement has ended (replyReadyAt).
    virtual std::optional<std::string> handle(const std::string &command) = 0;
    // When the reply last given is there, on the clock (see Multimeter).
    virtual double replyReadyAt() { return -std::numeric_limits<double>::infinity(); }
    // A device clear: input and output are dropped, the settings stay.
    virtual void clear() {}
    // The status byte a serial poll reads, without the message-available bit,
    // and the service request enable register (*SRE).
    virtual ViUInt16 statusByte() { return 0; }
    virtual ViUInt16 serviceRequestEnable() { return 0; }
    // A new message came while the last answer was still unread (it is gone).
    virtual void replyDiscarded() {}
    // The last answer was read in full.
    virtual void replyRead() {}
    // A read came with no answer to give: an answer the read itself brings
    // (a meter that measures when it is read), or none.
    virtual std::optional<std::string> readWithNothingToRead() { return std::nullopt; }
};

// The maker's meters: every command is answered (see multimeter.h).
class HouseLanguage final : public MeterLanguage {
public:
    explicit HouseLanguage(std::unique_ptr<Multimeter> meter) : meter_(std::move(meter)) {}
    std::optional<std::string> handle(const std::string &command) override { return meter_->handle(command); }
    double replyReadyAt() override { return meter_->takeReplyReadyAt(); }
    void clear() override { meter_->replyLost(); }
    void replyDiscarded() override { meter_->replyLost(); }
    void replyRead() override { meter_->replyRead(); }

private:
    std::unique_ptr<Multimeter> meter_;
};

// Readings of the house language ("+1.0E+01,...") as numbers; false when the
// reply is not a list of readings.
bool houseReadings(const std::string &reply, std::vector<double> &values);
// The error number of a house reply "ERR <n>", 0 for any other reply.
int houseError(const std::string &reply);
// A number as a house command's parameter, the same under any locale of the
// program that loaded the bench; an endless time-out is INF.
std::string houseNumber(double value);

} // namespace tv::sim
