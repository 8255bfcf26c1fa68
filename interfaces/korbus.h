/* Driver of the mezzanine carrier, loaded as "korbus_32.dll". */
#ifndef TARVO_INTERFACES_KORBUS_H
#define TARVO_INTERFACES_KORBUS_H

#include "interfaces/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KORBUS_CRATE_MODEL_CODE 0x10D

/* Negative when the resource is not a carrier or cannot be opened. */
ViStatus korbus_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
ViStatus korbus_close(ViSession vi);
/* position 1..4; present is non-zero when a mezzanine sits there. */
ViStatus korbus_m_type_q(ViSession vi, ViInt16 position, ViInt16 *present, ViInt16 *type);

#ifdef __cplusplus
}
#endif

#endif
