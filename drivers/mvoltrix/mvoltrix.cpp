// Stand-in driver of the maker's mezzanine multimeter "mvoltrix_32.dll". Once
// connected it is reached through its carrier's session.
#pragma GCC visibility push(default)
#include "interfaces/mvoltrix.h"
#pragma GCC visibility pop

#include "drivers/support/meter_driver.h"

using namespace tv::drivers;

namespace {
// The single driver object behind all the exported functions, built on first use. The codes tie
// this driver's function constants to voltage, current and four-wire resistance. The final true
// marks a multimeter on a mezzanine, so its commands travel through the carrier's session.
MeterDriver &driver()
{
    static MeterDriver instance(
        {"MVOLTRIX", MVOLTRIX_CONF_VOLT_DC, MVOLTRIX_CONF_CURR_DC, MVOLTRIX_CONF_FRES, Language::Russian, true});
    return instance;
}
} // namespace

extern "C" {

// Opens the carrier, not the multimeter itself. Until mvoltrix_connect succeeds, commands for the
// multimeter end in kErrorNotConnected, and a reset asked for here is not carried out.
ViStatus mvoltrix_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi)
{
    return driver().init(resource, idQuery, reset, vi);
}
ViStatus mvoltrix_close(ViSession vi) { return driver().close(vi); }
ViStatus mvoltrix_reset(ViSession vi) { return driver().reset(vi); }
ViStatus mvoltrix_error_message(ViSession, ViStatus status, ViChar message[256])
{
    return driver().errorMessage(status, message);
}
ViStatus mvoltrix_measure_Q(ViSession vi, ViInt16 function, ViReal64 *reading)
{
    return driver().measure(vi, function, reading);
}
// Does the same as mvoltrix_conf_func below.
ViStatus mvoltrix_configure(ViSession vi, ViInt16 function) { return driver().function(vi, function); }
ViStatus mvoltrix_conf_func(ViSession vi, ViInt16 function) { return driver().function(vi, function); }
ViStatus mvoltrix_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Curr, autoRange, range);
}
ViStatus mvoltrix_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Volt, autoRange, range);
}
ViStatus mvoltrix_fresRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Fres, autoRange, range);
}
ViStatus mvoltrix_currDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, Quantity::Curr, nplc); }
ViStatus mvoltrix_voltDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, Quantity::Volt, nplc); }
ViStatus mvoltrix_trigCoun(ViSession vi, ViInt32 count) { return driver().triggerCount(vi, count); }
// With autoDelay set the delay value is ignored.
ViStatus mvoltrix_trigDel(ViSession vi, ViInt16 autoDelay, ViReal64 delay)
{
    return driver().triggerDelay(vi, autoDelay, delay);
}
ViStatus mvoltrix_trigSour(ViSession vi, ViInt16 source, ViInt16 slope)
{
    return driver().triggerSource(vi, source, slope);
}
// The carrier session is one the caller has opened; it is borrowed here, and mvoltrix_close does
// not close it.
ViStatus mvoltrix_connect(ViSession vi, ViSession carrier, ViInt16 mezzanine, ViInt16 idQuery, ViInt16 reset)
{
    return driver().connect(vi, carrier, mezzanine, idQuery, reset);
}

} // extern "C"
