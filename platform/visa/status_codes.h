// VISA statuses the layer returns beyond the subset the program names.
#pragma once

#include "interfaces/visa.h"

#define VI_WARN_NULL_OBJECT ((ViStatus)0x3FFF0082)
#define VI_ERROR_INV_LOCK_TYPE ((ViStatus)0xBFFF0020)
#define VI_ERROR_INV_FMT ((ViStatus)0xBFFF003F)
#define VI_ERROR_NSUP_FMT ((ViStatus)0xBFFF0041)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013)
#define VI_ERROR_SESN_NLOCKED ((ViStatus)0xBFFF009C)
#define VI_SHARED_LOCK 2
