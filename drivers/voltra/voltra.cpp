// Stand-in driver of the maker's multimeter module "voltra.dll".
#pragma GCC visibility push(default)
#include "interfaces/voltra.h"
#pragma GCC visibility pop

#include "drivers/support/meter_driver.h"

using namespace tv::drivers;

namespace {
MeterDriver &driver()
{
    static MeterDriver instance(
        {"VOLTRA", voltra_CONF_VOLT_DC, voltra_CONF_CURR_DC, voltra_CONF_FRES, Language::Russian, false});
    return instance;
}
} // namespace

extern "C" {

ViStatus voltra_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi)
{
    return driver().init(resource, idQuery, reset, vi);
}
ViStatus voltra_close(ViSession vi) { return driver().close(vi); }
ViStatus voltra_reset(ViSession vi) { return driver().reset(vi); }
ViStatus voltra_error_message(ViSession, ViStatus status, ViChar message[256])
{
    return driver().errorMessage(status, message);
}
ViStatus voltra_voltDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, Quantity::Volt, nplc); }
ViStatus voltra_currDcNplc(ViSession vi, ViReal64 nplc) { return driver().nplc(vi, Quantity::Curr, nplc); }
ViStatus voltra_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Curr, autoRange, range);
}
ViStatus voltra_func(ViSession vi, ViInt16 function) { return driver().function(vi, function); }
ViStatus voltra_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Volt, autoRange, range);
}
ViStatus voltra_fresRang(ViSession vi, ViInt16 autoRange, ViReal64 range)
{
    return driver().range(vi, Quantity::Fres, autoRange, range);
}
ViStatus voltra_measure_Q(ViSession vi, ViInt16 function, ViReal64 *reading)
{
    return driver().measure(vi, function, reading);
}
ViStatus voltra_trigCoun(ViSession vi, ViInt32 count) { return driver().triggerCount(vi, count); }

} // extern "C"
