// The HP E1412 as a SCPI instrument. Commands are silent; queries answer one
// line ending in a line feed (several queries in one message: their answers
// joined by ';'). What goes wrong goes into the error queue, read with
// SYST:ERR? ("-113,\"Undefined header\""; "+0,\"No error\""), and a query
// that fails gives no answer at all. Headers take their short or long forms
// in any letter case; SENSe, DC and IMMediate may be left out. A message may
// hold several commands joined by ';', each relative to the previous one's
// path unless it begins with ':' or '*'.
//
//   *IDN?  *RST  *CLS  *OPC  *OPC?  *WAI  *TST?  *STB?  *ESR?  *ESE[?]  *SRE[?]
//   SYST:ERR?  SYST:VERS?
//   CONF:VOLT|CURR|FRES [range|MIN|MAX|DEF[,resolution|MIN|MAX|DEF]]  CONF?
//   MEAS:VOLT?|CURR?|FRES? [range...[,resolution...]]  READ?  INIT  FETC?
//   FUNC "VOLT:DC"|"CURR:DC"|"FRES"  FUNC?
//   VOLT:RANG v|MIN|MAX  VOLT:RANG:AUTO ON|OFF  VOLT:NPLC n|MIN|MAX|DEF
//   VOLT:RES r|MIN|MAX|DEF  (also CURR, FRES; every one also as a query)
//   TRIG:COUN n|MIN|MAX|DEF  TRIG:DEL s|MIN|MAX|DEF  TRIG:DEL:AUTO ON|OFF
//   TRIG:SOUR IMM|BUS|EXT  (and their queries)
// A message that arrives while an answer is still unread discards it
// (-410 Query INTERRUPTED); a read after a message with no query finds
// nothing (-420 Query UNTERMINATED).
#pragma once

#include "sim/instruments/meter_language.h"

#include <deque>
#include <vector>

namespace tv::sim {

class ScpiMeter final : public MeterLanguage {
public:
    ScpiMeter(std::unique_ptr<Multimeter> meter, std::string idn) : meter_(std::move(meter)), idn_(std::move(idn)) {}
    std::optional<std::string> handle(const std::string &message) override;
    double replyReadyAt() override { return meter_->takeReplyReadyAt(); }
    void clear() override { meter_->replyLost(); }
    void replyRead() override { meter_->replyRead(); }
    ViUInt16 statusByte() override;
    ViUInt16 serviceRequestEnable() override { return static_cast<ViUInt16>(serviceEnable_); }
    void replyDiscarded() override
    {
        fail(-410);
        meter_->replyLost();
    }
    std::optional<std::string> readWithNothingToRead() override;

private:
    std::optional<std::string> query(const std::string &header, const std::string &parameter);
    static bool isSettingQuery(const std::string &header);
    std::optional<std::string> settingQuery(const std::string &header, const std::string &parameter);
    void command(const std::string &header, const std::string &parameter);
    bool configure(const std::string &function, const std::vector<std::string> &parameters);
    // Passes a house command to the meter; its error goes into the queue.
    bool pass(const std::string &houseCommand);
    bool accepted(const std::string &houseReply);
    std::optional<std::string> readings(const std::string &houseCommand);
    void fail(int code);

    std::unique_ptr<Multimeter> meter_;
    std::string idn_;
    std::deque<int> errors_;
    int eventStatus_ = 0;       // *ESR
    int eventStatusEnable_ = 0; // *ESE
    int serviceEnable_ = 0;     // *SRE
    bool lastHadQuery_ = false;
};

} // namespace tv::sim
