// The HP E1412 as a SCPI instrument. Commands are silent; queries answer one
// line ending in a line feed. What goes wrong goes into the error queue,
// read with SYST:ERR? ("-113,\"Undefined header\""; "+0,\"No error\""), and a
// query that fails gives no answer at all. Headers take their short or long
// forms in any letter case; SENSe, DC and IMMediate may be left out.
//
//   *IDN?  *RST  *CLS  *OPC?  SYST:ERR?
//   FUNC "VOLT:DC"|"CURR:DC"|"FRES"
//   VOLT:DC:NPLC n  CURR:DC:NPLC n  FRES:NPLC n
//   VOLT:DC:RANG v  VOLT:DC:RANG:AUTO ON|OFF  (also CURR:DC, FRES)
//   TRIG:COUN n  TRIG:DEL s  TRIG:DEL:AUTO ON|OFF  TRIG:SOUR IMM|BUS|EXT
//   INIT  FETC?  READ?
#pragma once

#include "sim/instruments/meter_language.h"

#include <deque>

namespace tv::sim {

class ScpiMeter final : public MeterLanguage {
public:
    ScpiMeter(std::unique_ptr<Multimeter> meter, std::string idn) : meter_(std::move(meter)), idn_(std::move(idn)) {}
    std::optional<std::string> handle(const std::string &message, double timeout) override;

private:
    std::optional<std::string> query(const std::string &header, const std::string &parameter, double timeout);
    void command(const std::string &header, const std::string &parameter);
    // Passes a house command to the meter; its error goes into the queue.
    bool pass(const std::string &houseCommand);
    bool accepted(const std::string &houseReply);
    std::optional<std::string> readings(const std::string &houseCommand);
    void fail(int code);

    std::unique_ptr<Multimeter> meter_;
    std::string idn_;
    std::deque<int> errors_;
};

} // namespace tv::sim
