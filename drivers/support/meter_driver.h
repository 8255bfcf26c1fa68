// What the five multimeter drivers have in common: sessions, the function
// codes of each family, ranges, integration time, triggering and readings,
// all through the instrument's command set over VISA.
#pragma once

#include "interfaces/visa.h"
#include "drivers/support/plug_and_play.h"
#include "drivers/support/status_text.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tv::drivers {

// Driver-specific statuses of the multimeter drivers.
constexpr ViStatus kErrorOverload = kInstrumentError + 1;
constexpr ViStatus kErrorRejected = kInstrumentError + 2;
constexpr ViStatus kErrorLimits = kInstrumentError + 3;
constexpr ViStatus kErrorNotStarted = kInstrumentError + 4;
constexpr ViStatus kErrorNoMezzanine = kInstrumentError + 5;
constexpr ViStatus kErrorNotConnected = kInstrumentError + 6;
constexpr ViStatus kErrorNotANumber = kInstrumentError + 7;

struct MeterFamily {
    const char *identification; // second field of the instrument's *IDN? reply
    ViInt16 voltCode;
    ViInt16 currCode;
    ViInt16 fresCode;
    Language language;
    bool onMezzanine; // reached through a carrier after connect
};

enum class Quantity { Volt, Curr, Fres };

// The readings of a reply: kErrorNotANumber when one is NaN, an infinity or
// beyond a double's range, kErrorInvalidResponse when the reply is no list of
// decimal numbers.
ViStatus parseReadings(const std::string &reply, std::vector<double> &values);

// The text of any status a multimeter driver returns.
ViStatus meterStatusText(ViStatus status, ViChar message[256], Language language);

class MeterDriver {
public:
    explicit MeterDriver(const MeterFamily &family) : family_(family) {}

    ViStatus init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
    ViStatus close(ViSession vi);
    ViStatus reset(ViSession vi);
    ViStatus errorMessage(ViStatus status, ViChar message[256]) const;

    ViStatus connect(ViSession vi, ViSession carrier, ViInt16 position, ViInt16 idQuery, ViInt16 reset);
    ViStatus function(ViSession vi, ViInt16 code, int parameter = 2);
    // Sends the function last chosen again (DC voltage before any).
    ViStatus reconfigure(ViSession vi);
    ViStatus range(ViSession vi, Quantity quantity, ViInt16 autoRange, ViReal64 range);
    ViStatus nplc(ViSession vi, Quantity quantity, ViReal64 cycles);
    ViStatus nplcAll(ViSession vi, ViReal64 cycles);
    ViStatus triggerCount(ViSession vi, ViInt32 count);
    ViStatus triggerDelay(ViSession vi, ViInt16 autoDelay, ViReal64 seconds);
    ViStatus triggerSource(ViSession vi, ViInt16 source, ViInt16 slope);
    ViStatus initiate(ViSession vi);
    // Writes as many readings as the trigger count this driver set.
    ViStatus fetch(ViSession vi, ViInt32 timeoutMs, ViReal64 *readings, ViInt32 *count);
    ViStatus read(ViSession vi, ViInt32 *count, ViReal64 *readings);
    // One reading of the given function.
    ViStatus measure(ViSession vi, ViInt16 code, ViReal64 *reading);

private:
    struct Session {
        ViSession rm = VI_NULL;
        ViSession carrier = VI_NULL; // mezzanine multimeters: the carrier's session
        int position = 0;
        int triggerCount = 1;
        const char *function = "VOLT";
        // What a measurement takes follows from these (see measurementSeconds).
        double nplc[3] = {10.0, 10.0, 10.0};
        double triggerDelay = 0.0;
        bool immediate = true;
    };
    // The longest a measurement query can keep the meter busy before its
    // reply, as the settings this driver made say; the meter is read that
    // much longer than the session's own time-out.
    static double measurementSeconds(const Session &s, const char *function);

    Session *find(ViSession vi);
    ViStatus send(ViSession vi, const std::string &command, std::string *reply = nullptr);
    ViStatus readings(ViSession vi, const std::string &command, ViReal64 *out, ViInt32 *count, double seconds);
    const char *quantityName(ViInt16 code) const;

    MeterFamily family_;
    std::map<ViSession, Session> sessions_;
};

} // namespace tv::drivers
