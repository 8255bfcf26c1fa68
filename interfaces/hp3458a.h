/* Driver of the GPIB multimeter loaded as "hp3458a.dll". */
#ifndef TARVO_INTERFACES_HP3458A_H
#define TARVO_INTERFACES_HP3458A_H

#include "interfaces/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

#define hp3458a_SELECTOR 3458
#define hp3458a_CONF_VOLT_DC 1
#define hp3458a_CONF_FRES 5
#define hp3458a_CONF_CURR_DC 6

ViStatus hp3458a_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
ViStatus hp3458a_close(ViSession vi);
ViStatus hp3458a_reset(ViSession vi);
ViStatus hp3458a_error_message(ViSession vi, ViStatus status, ViChar message[256]);
ViStatus hp3458a_nplc(ViSession vi, ViReal64 nplc);
ViStatus hp3458a_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus hp3458a_func(ViSession vi, ViInt16 function);
ViStatus hp3458a_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus hp3458a_resRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus hp3458a_measure_Q(ViSession vi, ViInt16 function, ViReal64 *reading);
ViStatus hp3458a_trigCoun(ViSession vi, ViInt32 count);

#ifdef __cplusplus
}
#endif

#endif
