// Stand-in driver of the VXI multimeter "hpe1412_32.dll".
#pragma GCC visibility push(default)
#include "interfaces/hpe1412.h"
#pragma GCC visibility pop

#include "sim/drivers/support/meter_driver.h"

using namespace tv::drivers;

namespace {
MeterDriver &driver()
{
    static MeterDriver instance({"E1412", hpe1412_FUNC_VOLT_DC, hpe1412_FUNC_CURR_DC, hpe1412_CONF_FRES,
                                 Language::English, false});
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
ViStatus hpe1412_currDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, Quantity::Curr, nplc); }
ViStatus hpe1412_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Curr, autoRange, range);
}
ViStatus hpe1412_func(ViSession vi, ViInt16 function) { return driver().function(vi, function); }
ViStatus hpe1412_initImm(ViSession vi) { return driver().initiate(vi); }
ViStatus hpe1412_voltDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, Quantity::Volt, nplc); }
ViStatus hpe1412_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Volt, autoRange, range);
}
ViStatus hpe1412_resRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Fres, autoRange, range);
}
ViStatus hpe1412_timedFetch_Q(ViSession vi, ViInt32 timeoutMs, ViReal64 *readings, ViInt32 *count)
{
    return driver().fetch(vi, timeoutMs, readings, count);
}
ViStatus hpe1412_trigCoun(ViSession vi, ViInt32 count) { return driver().triggerCount(vi, count); }

} // extern "C"
