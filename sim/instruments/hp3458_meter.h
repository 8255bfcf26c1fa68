// The HP 3458A in its own language. Commands are silent; the answers of
// ID?, ERR?, ERRSTR? and the readings a TRIG SGL takes end in CR LF.
// Words are separated by blanks or commas, in any letter case. A command
// the meter cannot carry out sets a bit of its error register: ERR? gives
// the register and clears it, ERRSTR? gives the lowest bit set with its
// text and clears that bit ("0,\"NO ERROR\"" when none is set).
//
//   ID?  RESET  PRESET [NORM]  END ALWAYS|ON|OFF  OFORMAT ASCII
//   FUNC DCV|DCI|OHMF[,range|AUTO]  DCV|DCI|OHMF [range|AUTO]  RANGE range|AUTO
//   NPLC n  NRDGS n[,AUTO]  TRIG AUTO|HOLD|SGL|SYN|EXT  TARM AUTO|HOLD
//   ERR?  ERRSTR?
// Readings are ASCII (" 1.000012345E+01"); an overload reads 1E+38.
#pragma once

#include "sim/instruments/meter_language.h"

#include <vector>

namespace tv::sim {

class Hp3458Meter final : public MeterLanguage {
public:
    explicit Hp3458Meter(std::unique_ptr<Multimeter> meter);
    std::optional<std::string> handle(const std::string &command, double timeout) override;

    // The error register's bits this simulator sets.
    static constexpr int kUndefinedCommand = 16;
    static constexpr int kInvalidParameter = 32;
    static constexpr int kOutOfRange = 64;

private:
    bool function(const std::vector<std::string> &words, std::size_t at);
    bool range(const std::string &value);
    std::optional<std::string> takeReadings(double timeout);

    std::unique_ptr<Multimeter> meter_;
    std::string function_ = "VOLT";
    int errors_ = 0;
};

} // namespace tv::sim
