// What the drivers of the two HP meters share. Their instruments answer
// only queries; a command is silent, so after each one the driver asks the
// meter for its error (SCPI's SYST:ERR?, the 3458A's ERRSTR?), whose reply
// begins with the error number, 0 for none.
#pragma once

#include "interfaces/visa.h"
#include "drivers/support/meter_driver.h"

#include <map>
#include <string>
#include <vector>

namespace tv::drivers {

class SilentMeter {
public:
    SilentMeter(const char *errorQuery, Language language) : errorQuery_(errorQuery), language_(language) {}
    virtual ~SilentMeter() = default;

    // The driver's init: a session with its own resource manager, the
    // identification when asked for, the reset when asked for.
    ViStatus init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
    ViStatus close(ViSession vi);
    virtual ViStatus reset(ViSession vi) = 0;
    ViStatus errorMessage(ViStatus status, ViChar message[256]) const;

protected:
    bool known(ViSession vi) const { return managers_.count(vi) != 0; }
    // A session begins and ends: the driver's own state for it.
    virtual void begin(ViSession vi) = 0;
    virtual void end(ViSession vi) = 0;
    // Asks the meter who it is: VI_SUCCESS, or kErrorFailId for another meter.
    virtual ViStatus identify(ViSession vi) = 0;
    ViStatus command(ViSession vi, const std::string &text);
    // A query and its whole reply, without the line end.
    ViStatus ask(ViSession vi, const std::string &text, std::string &reply);
    // The driver status for an error number of the meter.
    virtual ViStatus statusOf(int meterError) const = 0;

private:
    ViStatus meterError(ViSession vi);

    const char *errorQuery_;
    Language language_;
    std::map<ViSession, ViSession> managers_; // session -> its resource manager
};

} // namespace tv::drivers
