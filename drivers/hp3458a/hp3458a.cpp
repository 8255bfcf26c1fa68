// Stand-in driver of the GPIB multimeter "hp3458a.dll", speaking the
// 3458A's own language (the command sequences: sim/README.md). The meter
// has one function at a time, so the driver keeps each function's range and
// selects function and range together. Written from the instrument's
// published programming information; not tried on hardware.
#pragma GCC visibility push(default)
#include "interfaces/hp3458a.h"
#pragma GCC visibility pop

#include "drivers/support/message_io.h"
#include "drivers/support/silent_meter.h"

#include <cmath>
#include <map>
#include <vector>

using namespace tv::drivers;

namespace {

constexpr double kOverload = 1.0e37;
constexpr ViAttrState kReadingTimeoutMs = 30000; // 100 power-line cycles and autozero, with room
constexpr int kOutOfRangeBit = 64;

// The range of each function as the text that follows the comma in FUNC; a new session starts with
// AUTO for all three.
struct Ranges {
    std::map<ViInt16, std::string> byFunction = {
        {hp3458a_CONF_VOLT_DC, "AUTO"}, {hp3458a_CONF_CURR_DC, "AUTO"}, {hp3458a_CONF_FRES, "AUTO"}};
};

// Gives the meter's word for a function code; nullptr marks a code this driver does not take,
// which callers report as a bad second parameter.
const char *functionName(ViInt16 code)
{
    switch (code) {
    case hp3458a_CONF_VOLT_DC: return "DCV";
    case hp3458a_CONF_CURR_DC: return "DCI";
    case hp3458a_CONF_FRES: return "OHMF";
    default: return nullptr;
    }
}

class Hp3458 final : public SilentMeter {
public:
    Hp3458() : SilentMeter("ERRSTR?", Language::English) {}

    // Sends the four set-up commands in order. Once one fails the rest are skipped, and the kept
    // ranges return to AUTO only when all four went through.
    ViStatus reset(ViSession vi) override
    {
        ViStatus status = VI_SUCCESS;
        for (const char *step : {"PRESET NORM", "END ALWAYS", "OFORMAT ASCII", "TRIG HOLD"})
            if (status >= VI_SUCCESS)
                status = command(vi, step);
        if (status >= VI_SUCCESS)
            ranges_[vi] = Ranges{};
        return status;
    }

    // NaN compares false with everything, so the finite test is needed beside the sign test. 10
    // cycles go out as "NPLC 10".
    ViStatus nplc(ViSession vi, ViReal64 cycles)
    {
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        if (!std::isfinite(cycles) || cycles <= 0.0)
            return errorParameter(2);
        return command(vi, "NPLC " + numberText(cycles));
    }

    // Chooses the function with the range kept for it.
    ViStatus function(ViSession vi, ViInt16 code)
    {
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        const char *name = functionName(code);
        if (!name)
            return errorParameter(2);
        // functionName accepts just the three codes that Ranges starts with, so this lookup finds
        // an entry and adds none. A fresh session asked for DC voltage sends "FUNC DCV,AUTO".
        return command(vi, std::string("FUNC ") + name + "," + ranges_[vi].byFunction[code]);
    }

    // Keeps the range as text and then sends it through function(), so setting a range also
    // switches the meter to that function. A fixed range of 10 for DC voltage is kept as "10" and
    // sent as "FUNC DCV,10". With autoRange set the number is ignored and not checked.
    ViStatus range(ViSession vi, ViInt16 code, ViInt16 autoRange, ViReal64 range)
    {
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        if (!autoRange && (!std::isfinite(range) || range <= 0.0))
            return errorParameter(3);
        ranges_[vi].byFunction[code] = autoRange ? std::string("AUTO") : numberText(range);
        return function(vi, code);
    }

    // Sets how many readings one trigger gives; a count of 4 goes out as "NRDGS 4,AUTO".
    ViStatus triggerCount(ViSession vi, ViInt32 count)
    {
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        if (count < 1)
            return errorParameter(2);
        return command(vi, "NRDGS " + std::to_string(count) + ",AUTO");
    }

    // One reading: the function with its range, then a single trigger.
    ViStatus measure(ViSession vi, ViInt16 code, ViReal64 *reading)
    {
        if (!known(vi))
            return VI_ERROR_INV_OBJECT;
        if (!functionName(code))
            return errorParameter(2);
        if (!reading)
            return errorParameter(3);
        // The function is sent again before each reading, because the meter may have been left on
        // another one by an earlier call.
        ViStatus status = function(vi, code);
        std::string reply;
        if (status >= VI_SUCCESS)
            status = ask(vi, "TRIG SGL", reply);
        if (status < VI_SUCCESS)
            return status;
        std::vector<double> values;
        // Parsing stops at the first carriage return; without one, find gives npos and the whole
        // reply is taken. Success means at least one number was read, so front() below has an
        // element.
        if (const ViStatus parsed = parseReadings(reply.substr(0, reply.find('\r')), values); parsed < VI_SUCCESS)
            return parsed;
        *reading = values.front();
        // The reading has already been stored at this point, so the caller receives the value
        // together with the overload status. The sign does not matter.
        return std::fabs(*reading) >= kOverload ? kErrorOverload : VI_SUCCESS;
    }

private:
    // Gives a session its own ranges and a time-out long enough for the slowest reading.
    void begin(ViSession vi) override
    {
        ranges_[vi] = Ranges{};
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, kReadingTimeoutMs);
    }
    void end(ViSession vi) override { ranges_.erase(vi); }

    // The reply has to match in full. A failed exchange keeps its own status, so a silent meter is
    // not reported as a wrong model.
    ViStatus identify(ViSession vi) override
    {
        std::string reply;
        const ViStatus status = ask(vi, "ID?", reply);
        return status >= VI_SUCCESS && reply != "HP3458A" ? kErrorFailId : status;
    }

    // Translates the meter's error number: 64 becomes a limits error, any other number a rejected
    // command.
    ViStatus statusOf(int meterError) const override
    {
        return meterError == kOutOfRangeBit ? kErrorLimits : kErrorRejected;
    }

    // Keyed by session, so two meters open at once keep separate ranges; end() drops the entry.
    std::map<ViSession, Ranges> ranges_;
};

// One object serves all the exported functions and holds the state of every open session; it is
// built on the first call.
Hp3458 &driver()
{
    static Hp3458 instance;
    return instance;
}

} // namespace

extern "C" {

ViStatus hp3458a_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi)
{
    return driver().init(resource, idQuery, reset, vi);
}
ViStatus hp3458a_close(ViSession vi) { return driver().close(vi); }
ViStatus hp3458a_reset(ViSession vi) { return driver().reset(vi); }
// The session is not used: the text depends on the status alone.
ViStatus hp3458a_error_message(ViSession, ViStatus status, ViChar message[256])
{
    return driver().errorMessage(status, message);
}
ViStatus hp3458a_nplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, nplc); }
// The three range functions differ just in the function code they fix; each also selects that
// function on the meter.
ViStatus hp3458a_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, hp3458a_CONF_CURR_DC, autoRange, range);
}
ViStatus hp3458a_func(ViSession vi, ViInt16 function) { return driver().function(vi, function); }
ViStatus hp3458a_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, hp3458a_CONF_VOLT_DC, autoRange, range);
}
ViStatus hp3458a_resRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, hp3458a_CONF_FRES, autoRange, range);
}
ViStatus hp3458a_measure_Q(ViSession vi, ViInt16 function, ViReal64 *reading)
{
    return driver().measure(vi, function, reading);
}
ViStatus hp3458a_trigCoun(ViSession vi, ViInt32 count) { return driver().triggerCount(vi, count); }

} // extern "C"
