/* Driver of the maker's multimeter module "ЦMM1", loaded as "voltrix.dll". Function codes as mvoltrix. */
#ifndef TARVO_INTERFACES_VOLTRIX_H
#define TARVO_INTERFACES_VOLTRIX_H

#include "interfaces/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

#define voltrix_MODEL_CODE 0x164
#define VOLTRIX_CONF_FRES 2
#define VOLTRIX_CONF_VOLT_DC 5
#define VOLTRIX_CONF_CURR_DC 7

ViStatus voltrix_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
ViStatus voltrix_close(ViSession vi);
ViStatus voltrix_reset(ViSession vi);
ViStatus voltrix_error_message(ViSession vi, ViStatus status, ViChar message[256]);
ViStatus voltrix_measure_Q(ViSession vi, ViInt16 function, ViReal64 *reading);
ViStatus voltrix_configure(ViSession vi, ViInt16 function);
ViStatus voltrix_reconfig(ViSession vi);
ViStatus voltrix_conf_func(ViSession vi, ViInt16 function);
ViStatus voltrix_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus voltrix_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus voltrix_fresRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus voltrix_currDcNplc(ViSession vi, ViReal64 nplc);
ViStatus voltrix_voltDcNplc(ViSession vi, ViReal64 nplc);
ViStatus voltrix_trigCoun(ViSession vi, ViInt32 count);
ViStatus voltrix_trigDel(ViSession vi, ViInt16 autoDelay, ViReal64 delay);
ViStatus voltrix_trigSour(ViSession vi, ViInt16 source, ViInt16 slope);
ViStatus voltrix_read_Q(ViSession vi, ViInt32 *count, ViReal64 *reading);

#ifdef __cplusplus
}
#endif

#endif
