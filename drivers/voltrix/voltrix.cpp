// Stand-in driver of the maker's multimeter module "voltrix.dll".
#pragma GCC visibility push(default)
#include "interfaces/voltrix.h"
#pragma GCC visibility pop

#include "drivers/support/meter_driver.h"

using namespace tv::drivers;

namespace {
MeterDriver &driver()
{
    static MeterDriver instance(
        {"VOLTRIX", VOLTRIX_CONF_VOLT_DC, VOLTRIX_CONF_CURR_DC, VOLTRIX_CONF_FRES, Language::Russian, false});
    return instance;
}
} // namespace

extern "C" {

ViStatus voltrix_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi)
{
    return driver().init(resource, idQuery, reset, vi);
}
ViStatus voltrix_close(ViSession vi) { return driver().close(vi); }
ViStatus voltrix_reset(ViSession vi) { return driver().reset(vi); }
ViStatus voltrix_error_message(ViSession, ViStatus status, ViChar message[256])
{
    return driver().errorMessage(status, message);
}
ViStatus voltrix_measure_Q(ViSession vi, ViInt16 function, ViReal64 *reading)
{
    return driver().measure(vi, function, reading);
}
ViStatus voltrix_configure(ViSession vi, ViInt16 function) { return driver().function(vi, function); }
ViStatus voltrix_conf_func(ViSession vi, ViInt16 function) { return driver().function(vi, function); }
ViStatus voltrix_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Curr, autoRange, range);
}
ViStatus voltrix_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Volt, autoRange, range);
}
ViStatus voltrix_fresRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Fres, autoRange, range);
}
ViStatus voltrix_currDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, Quantity::Curr, nplc); }
ViStatus voltrix_voltDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, Quantity::Volt, nplc); }
ViStatus voltrix_trigCoun(ViSession vi, ViInt32 count) { return driver().triggerCount(vi, count); }
ViStatus voltrix_trigDel(ViSession vi, ViInt16 autoDelay, ViReal64 delay)
{
    return driver().triggerDelay(vi, autoDelay, delay);
}
ViStatus voltrix_trigSour(ViSession vi, ViInt16 source, ViInt16 slope)
{
    return driver().triggerSource(vi, source, slope);
}
ViStatus voltrix_reconfig(ViSession vi) { return driver().reconfigure(vi); }
// Left out of the deliberately incomplete build that tests the binding's
// handling of a missing entry point.
#ifndef TARVO_VOLTRIX_WITHOUT_READ
ViStatus voltrix_read_Q(ViSession vi, ViInt32 *count, ViReal64 *reading) { return driver().read(vi, count, reading); }
#endif

} // extern "C"
