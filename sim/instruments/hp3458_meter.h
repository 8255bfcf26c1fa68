// The HP 3458A in its own language. Commands are silent; the answers of
// queries and the readings end in CR LF. Words are separated by blanks or
// commas, commands within one message by ';', in any letter case. A command
// the meter cannot carry out sets a bit of its error register: ERR? gives
// the register and clears it, ERRSTR? gives the lowest bit set with its
// text and clears that bit ("0,\"NO ERROR\"" when none is set).
//
//   ID?  RESET  PRESET [NORM]  END ALWAYS|ON|OFF  OFORMAT ASCII
//   FUNC DCV|DCI|OHMF[,range|AUTO[,%resolution]]  DCV|DCI|OHMF [range|AUTO[,%resolution]]
//   RANGE range|AUTO[,%resolution]  NPLC n  NRDGS n[,event]
//   TRIG AUTO|HOLD|SGL|SYN|EXT  TARM AUTO|HOLD|SGL[,n]|SYN|EXT
//   ERR?  ERRSTR?  and the queries FUNC? RANGE? NPLC? NRDGS? TRIG? TARM?
//   END? OFORMAT?
// Readings are ASCII (" 1.000012345E+01"); an overload reads 1E+38. They are
// taken at TRIG SGL and TARM SGL, and, while the trigger is AUTO or SYN and
// the arm AUTO, whenever the meter is read with nothing else to say.
#pragma once

#include "sim/instruments/meter_language.h"

#include <vector>

namespace tv::sim {

class Hp3458Meter final : public MeterLanguage {
public:
    explicit Hp3458Meter(std::unique_ptr<Multimeter> meter);
    std::optional<std::string> handle(const std::string &message) override;
    double replyReadyAt() override { return meter_->takeReplyReadyAt(); }
    void clear() override { meter_->replyLost(); }
    void replyDiscarded() override { meter_->replyLost(); }
    void replyRead() override { meter_->replyRead(); }
    std::optional<std::string> readWithNothingToRead() override;

    // The error register's bits this simulator sets.
    static constexpr int kUndefinedCommand = 16;
    static constexpr int kInvalidParameter = 32;
    static constexpr int kOutOfRange = 64;

    // Trigger and arm events, with their numbers as queries give them.
    enum Event { Auto = 1, Ext = 2, Sgl = 3, Hold = 4, Syn = 5 };

private:
    std::optional<std::string> command(const std::vector<std::string> &words);
    std::optional<std::string> query(const std::vector<std::string> &words);
    bool function(const std::vector<std::string> &words, std::size_t at);
    bool range(const std::string &value);
    bool resolution(const std::string &percent);
    std::optional<std::string> takeReadings();
    void preset(Event trigger);

    std::unique_ptr<Multimeter> meter_;
    std::string function_ = "VOLT";
    int errors_ = 0;
    Event trigger_ = Auto;
    Event arm_ = Auto;
    int end_ = 2; // ALWAYS
    int readingsPerTrigger_ = 1;
};

} // namespace tv::sim
