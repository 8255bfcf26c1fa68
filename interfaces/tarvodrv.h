/* The TARVO source module's instrument driver. Currents in mA, voltages in V,
 * channels 1..16; every call returns a VISA status. */
#ifndef TARVO_INTERFACES_TARVODRV_H
#define TARVO_INTERFACES_TARVODRV_H

#include "interfaces/visa.h"
#include "math/tarvo_math/tarvo_math.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TARVODRV_MODEL_CODE 0x141
#define TARVODRV_TEXT_LEN 256

ViStatus tarvodrv_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
ViStatus tarvodrv_close(ViSession vi);
ViStatus tarvodrv_reset(ViSession vi);
/* state 1 on, 0 off; channel 0 with state 0 switches every output off. */
ViStatus tarvodrv_switch(ViSession vi, ViInt16 channel, ViInt16 state);
/* mode 1: voltage is the set value, current the limit; mode 0: the reverse.
 * Leaves the applied DAC codes in codeI and codeU of the calibration record. */
ViStatus tarvodrv_config(ViSession vi, ViInt16 channel, ViReal64 current, ViReal64 voltage, ViInt16 mode);
/* The module's own ADC on a channel, +-32767 for +-10 V. */
ViStatus tarvodrv_mACP(ViSession vi, ViInt16 channel, ViInt16 bits, ViInt16 flags, ViInt16 *reading);
/* Fails with one of these when the module's memory holds no usable image;
 * the record is then left as it was. */
#define TARVODRV_ERROR_FLASH_INVALID ((ViStatus)0xBFFA0010) /* tag or checksum wrong */
#define TARVODRV_ERROR_FLASH_BLANK ((ViStatus)0xBFFA0012)   /* erased: never written */
ViStatus tarvodrv_read_flash(ViSession vi);
ViStatus tarvodrv_get_calc_ptr(ViSession vi, CalcRecord **calc);
ViStatus tarvodrv_self_test(ViSession vi, ViInt16 *result, ViChar message[TARVODRV_TEXT_LEN]);
ViStatus tarvodrv_revision_query(ViSession vi, ViChar driverRevision[TARVODRV_TEXT_LEN],
                                 ViChar instrumentRevision[TARVODRV_TEXT_LEN]);
ViStatus tarvodrv_error_message(ViSession vi, ViStatus status, ViChar message[TARVODRV_TEXT_LEN]);

#ifdef __cplusplus
}
#endif

#endif
