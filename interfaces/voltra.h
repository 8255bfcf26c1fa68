/* Driver of the maker's multimeter module "DMM", loaded as "voltra.dll". */
#ifndef TARVO_INTERFACES_VOLTRA_H
#define TARVO_INTERFACES_VOLTRA_H

#include "interfaces/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

#define voltra_MODEL_CODE 0x144
#define voltra_CONF_FRES 2
#define voltra_CONF_VOLT_DC 5
#define voltra_CONF_CURR_DC 7

ViStatus voltra_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
ViStatus voltra_close(ViSession vi);
ViStatus voltra_reset(ViSession vi);
ViStatus voltra_error_message(ViSession vi, ViStatus status, ViChar message[256]);
ViStatus voltra_voltDcNplc(ViSession vi, ViReal64 nplc);
ViStatus voltra_currDcNplc(ViSession vi, ViReal64 nplc);
ViStatus voltra_currDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus voltra_func(ViSession vi, ViInt16 function);
ViStatus voltra_voltDcRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus voltra_fresRang(ViSession vi, ViInt16 autoRange, ViReal64 range);
ViStatus voltra_measure_Q(ViSession vi, ViInt16 function, ViReal64 *reading);
ViStatus voltra_trigCoun(ViSession vi, ViInt32 count);

#ifdef __cplusplus
}
#endif

#endif
