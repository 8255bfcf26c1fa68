/* Driver of the maker's mezzanine multimeter "МЦMM", loaded as "mvoltrix_32.dll". */
#ifndef TARVO_INTERFACES_MVOLTRIX_H
#define TARVO_INTERFACES_MVOLTRIX_H

#include "interfaces/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MVOLTRIX_MODEL_CODE 0x20
#define MVOLTRIX_CONF_FRES 2
#define MVOLTRIX_CONF_VOLT_DC 5
#define MVOLTRIX_CONF_CURR_DC 7

ViStatus mvoltrix_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
/* Attaches the multimeter session to its mezzanine position on an open carrier. */
ViStatus mvoltrix_connect(ViSession vi, ViSession carrier, ViInt16 mezzanine, ViInt16 idQuery, ViInt16 reset);
ViStatus mvoltrix_close(ViSession vi);
ViStatus mvoltrix_reset(ViSession vi);
ViStatus mvoltrix_error_message(ViSession vi, ViStatus status, ViChar message[256]);
ViStatus mvoltrix_measure_Q(ViSession vi, ViInt16 function, ViReal64 *reading);
ViStatus mvoltrix_configure(ViSession vi, ViInt16 function);
ViStatus mvoltrix_conf_func(ViSession vi, ViInt16 function);
ViStatus mvoltrix_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus mvoltrix_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus mvoltrix_fresRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus mvoltrix_currDcNplc(ViSession vi, ViReal64 nplc);
ViStatus mvoltrix_voltDcNplc(ViSession vi, ViReal64 nplc);
ViStatus mvoltrix_trigCoun(ViSession vi, ViInt32 count);
ViStatus mvoltrix_trigDel(ViSession vi, ViInt16 autoDelay, ViReal64 delay);
ViStatus mvoltrix_trigSour(ViSession vi, ViInt16 source, ViInt16 slope);

#ifdef __cplusplus
}
#endif

#endif
