// Stand-in driver of the VXI multimeter "hpe1412_32.dll", speaking SCPI to
// the meter (the command sequences: sim/README.md). Written from the
// instrument's published programming information; not tried on hardware.
#pragma GCC visibility push(default)
#include "interfaces/hpe1412.h"
#pragma GCC visibility pop

#include "drivers/support/message_io.h"
#include "drivers/support/silent_meter.h"

#include <cmath>
#include <map>
#include <vector>

using namespace tv::drivers;

namespace {

// A reading of this magnitude or more, of either sign, is reported as an overload.
constexpr double kOverload = 9.0e37;
// Every exchange but a fetch waits the session's time-out, this long from
// the start; a fetch waits what its caller gives.
constexpr ViAttrState kCommandTimeoutMs = 2000;

// Remembers for each session how many readings a trigger gives, since fetch() needs that number to
// stay within the caller's array.
class E1412 final : public SilentMeter {
public:
    E1412() : SilentMeter("SYST:ERR?", Language::English) {}

    // *CLS follows *RST to clear the error queue and status registers, which *RST leaves alone.
    // The remembered count goes back to 1 only after both commands succeeded, so it does not run
    // ahead of the meter.
    ViStatus reset(ViSession vi) override
    {
        ViStatus status = command(vi, "*RST");
        if (status >= VI_SUCCESS)
            status = command(vi, "*CLS");
        if (status >= VI_SUCCESS)
            triggerCount_[vi] = 1;
        return status;
    }

    ViStatus function(ViSession vi, ViInt16 code)
    {
        // The inner quotes are part of the command: SCPI takes the function name as a quoted
        // string, as in FUNC "VOLT:DC".
        static const std::map<ViInt16, const char *> names = {{hpe1412_FUNC_VOLT_DC, "\"VOLT:DC\""},
                                                              {hpe1412_FUNC_CURR_DC, "\"CURR:DC\""},
                                                              {hpe1412_CONF_FRES, "\"FRES\""}};
        const auto found = names.find(code);
        // Tested before the lookup result is used, so an unknown session is reported ahead of an
        // unknown function code.
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        if (found == names.end())
            return errorParameter(2);
        return command(vi, std::string("FUNC ") + found->second);
    }

    // Builds the command from the subsystem prefix: "VOLT:DC" with a range of 10 gives
    // "VOLT:DC:RANG 10", with autoRange "VOLT:DC:RANG:AUTO ON". In the second case the number is
    // ignored.
    ViStatus range(ViSession vi, const char *subsystem, ViInt16 autoRange, ViReal64 range)
    {
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        if (autoRange)
            return command(vi, std::string(subsystem) + ":RANG:AUTO ON");
        // NaN would pass the comparison with zero, hence the separate finite test.
        if (!std::isfinite(range) || range <= 0.0)
            return errorParameter(3);
        return command(vi, std::string(subsystem) + ":RANG " + numberText(range));
    }

    ViStatus nplc(ViSession vi, const char *subsystem, ViReal64 cycles)
    {
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        // Numbered 2 after the exported functions, which take the session and the cycles; the
        // subsystem is not an argument of theirs.
        if (!std::isfinite(cycles) || cycles <= 0.0)
            return errorParameter(2);
        return command(vi, std::string(subsystem) + ":NPLC " + numberText(cycles));
    }

    ViStatus triggerCount(ViSession vi, ViInt32 count)
    {
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        if (count < 1)
            return errorParameter(2);
        const ViStatus status = command(vi, "TRIG:COUN " + std::to_string(count));
        // Stored only once the command has succeeded, because fetch() uses it as the upper bound
        // on what it writes.
        if (status >= VI_SUCCESS)
            triggerCount_[vi] = count;
        return status;
    }

    // Starts the measurement; the readings are collected by a later fetch().
    ViStatus initiate(ViSession vi) { return command(vi, "INIT"); }

    // Collects the readings of a started measurement. Arguments are checked in their order, so the
    // first bad one is named. The count is cleared before the exchange, so a failed fetch reports
    // no readings.
    ViStatus fetch(ViSession vi, ViInt32 timeoutMs, ViReal64 *readings, ViInt32 *count)
    {
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        if (timeoutMs < 0)
            return errorParameter(2);
        if (!readings)
            return errorParameter(3);
        if (!count)
            return errorParameter(4);
        *count = 0;
        // The session's own time-out comes back after the fetch, whoever set
        // it; a VISA that cannot tell it gets the one this driver starts with.
        ViUInt32 sessionTimeoutMs = 0;
        const ViAttrState restore = viGetAttribute(vi, VI_ATTR_TMO_VALUE, &sessionTimeoutMs) >= VI_SUCCESS
            ? static_cast<ViAttrState>(sessionTimeoutMs)
            : kCommandTimeoutMs;
        // Holds for this one exchange. Zero is allowed and means no waiting at all in VISA.
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(timeoutMs));
        std::string reply;
        const ViStatus status = ask(vi, "FETC?", reply);
        // Put back before the status is looked at, so a failed fetch does not leave the caller's
        // time-out on the session.
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, restore);
        if (status < VI_SUCCESS)
            return status;
        std::vector<double> values;
        if (const ViStatus parsed = parseReadings(reply, values); parsed < VI_SUCCESS)
            return parsed;
        // No more than this driver asked for: the caller has room for that many.
        const int n = std::min<int>(triggerCount_[vi], static_cast<int>(values.size()));
        bool overload = false;
        // With a trigger count of 3, a reply of five values fills three places and a reply of two
        // fills two. One overloaded value does not stop the copy: all n readings and the count are
        // delivered along with kErrorOverload.
        for (int i = 0; i < n; ++i) {
            readings[i] = values[i];
            overload = overload || std::fabs(values[i]) >= kOverload;
        }
        *count = n;
        return overload ? kErrorOverload : VI_SUCCESS;
    }

private:
    // One reading per trigger is assumed from the start, the same count that reset() returns to.
    void begin(ViSession vi) override
    {
        triggerCount_[vi] = 1;
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, kCommandTimeoutMs);
    }
    void end(ViSession vi) override { triggerCount_.erase(vi); }

    ViStatus identify(ViSession vi) override
    {
        std::string reply;
        const ViStatus status = ask(vi, "*IDN?", reply);
        // Compares just the start of the model field, so a model with a suffix, such as "E1412A",
        // is accepted too.
        if (status >= VI_SUCCESS && identificationModel(reply).rfind("E1412", 0) != 0)
            return kErrorFailId;
        return status;
    }

    ViStatus statusOf(int meterError) const override
    {
        // SCPI's standard numbers: -222 is data out of range, and -230 is data corrupt or stale,
        // which a fetch gives when there is no valid measurement to return.
        switch (meterError) {
        case -222: return kErrorLimits;
        case -230: return kErrorNotStarted;
        default: return kErrorRejected;
        }
    }

    std::map<ViSession, int> triggerCount_;
};

// Built on the first call and shared by all the exported functions, so the counts of all sessions
// live in one place.
E1412 &driver()
{
    static E1412 instance;
    return instance;
}

} // namespace

extern "C" {

ViStatus hpe1412_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi)
{
    return driver().init(resource, idQuery, reset, vi);
}
ViStatus hpe1412_close(ViSession vi) { return driver().close(vi); }
ViStatus hpe1412_reset(ViSession vi) { return driver().reset(vi); }
ViStatus hpe1412_error_message(ViSession, ViStatus status, ViChar message[256])
{
    return driver().errorMessage(status, message);
}
// The exported functions for current, voltage and resistance share the methods above and differ in
// the SCPI prefix they pass.
ViStatus hpe1412_currDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, "CURR:DC", nplc); }
ViStatus hpe1412_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, "CURR:DC", autoRange, range);
}
ViStatus hpe1412_func(ViSession vi, ViInt16 function) { return driver().function(vi, function); }
ViStatus hpe1412_initImm(ViSession vi) { return driver().initiate(vi); }
ViStatus hpe1412_voltDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, "VOLT:DC", nplc); }
ViStatus hpe1412_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, "VOLT:DC", autoRange, range);
}
// FRES is the four-wire resistance subsystem.
ViStatus hpe1412_resRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, "FRES", autoRange, range);
}
ViStatus hpe1412_timedFetch_Q(ViSession vi, ViInt32 timeoutMs, ViReal64 *readings, ViInt32 *count)
{
    return driver().fetch(vi, timeoutMs, readings, count);
}
ViStatus hpe1412_trigCoun(ViSession vi, ViInt32 count) { return driver().triggerCount(vi, count); }

} // extern "C"
