/* The subset of VISA the program, the drivers and the simulated bench use.
 * Types, status values and attribute numbers follow the VISA standard. */
#ifndef TARVO_INTERFACES_VISA_H
#define TARVO_INTERFACES_VISA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The calling convention of VISA's functions: nothing to say on Linux. */
#ifndef _VI_FUNC
#define _VI_FUNC /* NOLINT(bugprone-reserved-identifier): VISA's own name */
#endif

typedef int32_t ViStatus;
typedef uint32_t ViSession;
typedef uint32_t ViObject;
typedef uint32_t ViFindList;
typedef uint32_t ViAttr;
typedef uint32_t ViAccessMode;
typedef uint16_t ViBoolean;
typedef int16_t ViInt16;
typedef uint16_t ViUInt16;
typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef double ViReal64;
typedef char ViChar;
typedef const char *ViConstRsrc;
typedef char *ViRsrc;
typedef uint64_t ViBusAddress;
typedef uint32_t ViKeyId;
typedef uint64_t ViAttrState; /* 64-bit platforms */

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
#define VI_ON 1
#define VI_OFF 0
#define VI_FIND_BUFLEN 256

#define VI_SUCCESS ((ViStatus)0)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006) /* a read filled the buffer before the message ended */
#define VI_SUCCESS_DEV_NPRESENT ((ViStatus)0x3FFF007D)
#define VI_WARN_NSUP_ATTR_STATE ((ViStatus)0x3FFF0084)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000E)
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000F)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001D)
#define VI_ERROR_INV_SPACE ((ViStatus)0xBFFF004E)
#define VI_ERROR_INV_OFFSET ((ViStatus)0xBFFF0051)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003C)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078)
#define VI_ERROR_IO ((ViStatus)0xBFFF003E)

/* Attribute numbers; the comment gives the type viGetAttribute writes. */
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171)    /* ViUInt16 */
#define VI_ATTR_SLOT ((ViAttr)0x3FFF00E8)         /* ViInt16, -1 when unknown */
#define VI_ATTR_MANF_ID ((ViAttr)0x3FFF00D9)      /* ViUInt16 */
#define VI_ATTR_MODEL_CODE ((ViAttr)0x3FFF00DF)   /* ViUInt16 */
#define VI_ATTR_MAINFRAME_LA ((ViAttr)0x3FFF0070) /* ViInt16 */
#define VI_ATTR_VXI_LA ((ViAttr)0x3FFF00D5)       /* ViInt16 */
#define VI_ATTR_TCPIP_ADDR ((ViAttr)0xBFFF0195)   /* ViChar[256] */
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001A)    /* ViUInt32, milliseconds */

#define VI_INTF_GPIB 1
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

#define VI_A16_SPACE 1
#define VI_NO_LOCK 0
#define VI_EXCLUSIVE_LOCK 1
#define VI_TMO_IMMEDIATE 0

ViStatus viOpenDefaultRM(ViSession *rm);
ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, ViChar desc[VI_FIND_BUFLEN]);
ViStatus viFindNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN]);
ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi);
ViStatus viClose(ViObject obj);
ViStatus _VI_FUNC viClear(ViSession vi);
ViStatus viGetAttribute(ViObject obj, ViAttr attr, void *value);
ViStatus viSetAttribute(ViObject obj, ViAttr attr, ViAttrState value);
ViStatus viLock(ViSession vi, ViAccessMode mode, ViUInt32 timeout, const char *requestedKey,
                ViChar accessKey[VI_FIND_BUFLEN]);
ViStatus viUnlock(ViSession vi);
/* Our subset of viQueryf, built on viWrite and viRead whichever VISA answers:
 * writeFmt is literal text ("%%" for a percent sign); readFmt is "%t" and the
 * one further argument a ViChar[VI_FIND_BUFLEN]. The reply up to the end of
 * its message is cut to VI_FIND_BUFLEN - 1 characters and ends with a zero;
 * the rest is read and dropped (the device cleared past 64 KiB). Any other
 * format: VI_ERROR_NSUP_FMT, and nothing is sent. */
ViStatus viQueryf(ViSession vi, const char *writeFmt, const char *readFmt, ...);
ViStatus viWrite(ViSession vi, const void *buf, ViUInt32 count, ViUInt32 *written);
ViStatus viRead(ViSession vi, void *buf, ViUInt32 count, ViUInt32 *read);
ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value);
ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value);
/* The text of a status, at most 255 characters. */
ViStatus viStatusDesc(ViObject obj, ViStatus status, ViChar desc[VI_FIND_BUFLEN]);

#ifdef __cplusplus
}
#endif

#endif
