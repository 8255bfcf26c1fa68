// Stand-in driver of the GPIB multimeter "hp3458a.dll". One integration time
// serves every function.
#pragma GCC visibility push(default)
#include "interfaces/hp3458a.h"
#pragma GCC visibility pop

#include "sim/drivers/support/meter_driver.h"

using namespace tv::drivers;

namespace {
MeterDriver &driver()
{
    static MeterDriver instance({"3458A", hp3458a_CONF_VOLT_DC, hp3458a_CONF_CURR_DC, hp3458a_CONF_FRES,
                                 Language::English, false});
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
ViStatus hp3458a_error_message(ViSession, ViStatus status, ViChar message[256])
{
    return driver().errorMessage(status, message);
}
ViStatus hp3458a_nplc(ViSession vi, ViReal64 nplc) { return driver().nplcAll(vi, nplc); }
ViStatus hp3458a_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Curr, autoRange, range);
}
ViStatus hp3458a_func(ViSession vi, ViInt16 function) { return driver().function(vi, function); }
ViStatus hp3458a_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Volt, autoRange, range);
}
ViStatus hp3458a_resRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Fres, autoRange, range);
}
ViStatus hp3458a_measure_Q(ViSession vi, ViInt16 function, ViReal64 *reading)
{
    return driver().measure(vi, function, reading);
}
ViStatus hp3458a_trigCoun(ViSession vi, ViInt32 count) { return driver().triggerCount(vi, count); }

} // extern "C"
