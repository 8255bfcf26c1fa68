/* Driver of the VXI multimeter loaded as "hpe1412_32.dll". */
#ifndef TARVO_INTERFACES_HPE1412_H
#define TARVO_INTERFACES_HPE1412_H

#include "interfaces/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

#define hpe1412_MODEL_CODE 0x243
#define hpe1412_FUNC_VOLT_DC 5
#define hpe1412_FUNC_CURR_DC 7
#define hpe1412_CONF_FRES 2

ViStatus hpe1412_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
ViStatus hpe1412_close(ViSession vi);
ViStatus hpe1412_reset(ViSession vi);
ViStatus hpe1412_error_message(ViSession vi, ViStatus status, ViChar message[256]);
ViStatus hpe1412_currDcNplc(ViSession vi, ViReal64 nplc);
ViStatus hpe1412_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus hpe1412_func(ViSession vi, ViInt16 function);
ViStatus hpe1412_initImm(ViSession vi);
ViStatus hpe1412_voltDcNplc(ViSession vi, ViReal64 nplc);
ViStatus hpe1412_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus hpe1412_resRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
/* Writes as many readings as the trigger count asked for. */
ViStatus hpe1412_timedFetch_Q(ViSession vi, ViInt32 timeoutMs, ViReal64 *readings, ViInt32 *count);
ViStatus hpe1412_trigCoun(ViSession vi, ViInt32 count);

#ifdef __cplusplus
}
#endif

#endif
