// VISA beyond the subset the program uses (interfaces/visa.h): what ordinary
// VISA clients call, answered by our session layer and exported by the
// simulator's VISA library (sim/visa_library). Types, numbers and calls
// follow the VISA library standard.
#pragma once

#include "interfaces/visa.h"
#include "platform/visa/status_codes.h"

typedef uint8_t ViUInt8;
typedef uint32_t ViEventType;
typedef uint32_t ViVersion;
typedef uint64_t ViBusSize; /* 64-bit platforms */
typedef uint64_t ViUInt64;

#define VI_SUCCESS_EVENT_DIS ((ViStatus)0x3FFF0003)
#define VI_SUCCESS_QUEUE_EMPTY ((ViStatus)0x3FFF0004)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001F)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001E)
#define VI_ERROR_INV_ACCESS_KEY ((ViStatus)0xBFFF0021)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026)
#define VI_ERROR_INV_MECH ((ViStatus)0xBFFF0027)
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0030)
#define VI_ERROR_NSUP_ALIGN_OFFSET ((ViStatus)0xBFFF0070)
#define VI_ERROR_NSUP_WIDTH ((ViStatus)0xBFFF0076)
#define VI_ERROR_INV_LENGTH ((ViStatus)0xBFFF0083)
#define VI_ERROR_INV_MASK ((ViStatus)0xBFFF003D)

#define VI_ATTR_RSRC_CLASS ((ViAttr)0xBFFF0001)          /* ViChar[256] */
#define VI_ATTR_MAX_QUEUE_LENGTH ((ViAttr)0x3FFF0005)    /* ViUInt32 */
#define VI_ATTR_USER_DATA_32 ((ViAttr)0x3FFF0007)        /* ViUInt32 */
#define VI_ATTR_USER_DATA_64 ((ViAttr)0x3FFF000A)        /* ViUInt64 */
#define VI_ATTR_USER_DATA VI_ATTR_USER_DATA_64           /* 64-bit platforms */
#define VI_ATTR_INTF_INST_NAME ((ViAttr)0xBFFF00E9)      /* ViChar[256] */
#define VI_ATTR_RSRC_SPEC_VERSION ((ViAttr)0x3FFF0170)   /* ViVersion */
#define VI_ATTR_RSRC_MANF_ID ((ViAttr)0x3FFF0175)        /* ViUInt16 */
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002)           /* ViChar[256] */
#define VI_ATTR_RSRC_IMPL_VERSION ((ViAttr)0x3FFF0003)   /* ViVersion */
#define VI_ATTR_RSRC_LOCK_STATE ((ViAttr)0x3FFF0004)     /* ViAccessMode */
#define VI_ATTR_SEND_END_EN ((ViAttr)0x3FFF0016)         /* ViBoolean */
#define VI_ATTR_TERMCHAR ((ViAttr)0x3FFF0018)            /* ViUInt8 */
#define VI_ATTR_SUPPRESS_END_EN ((ViAttr)0x3FFF0036)     /* ViBoolean */
#define VI_ATTR_TERMCHAR_EN ((ViAttr)0x3FFF0038)         /* ViBoolean */
#define VI_ATTR_SRC_INCREMENT ((ViAttr)0x3FFF0040)       /* ViInt32 */
#define VI_ATTR_DEST_INCREMENT ((ViAttr)0x3FFF0041)      /* ViInt32 */
#define VI_ATTR_MANF_NAME ((ViAttr)0xBFFF0072)           /* ViChar[256] */
#define VI_ATTR_MODEL_NAME ((ViAttr)0xBFFF0077)          /* ViChar[256] */
#define VI_ATTR_RM_SESSION ((ViAttr)0x3FFF00C4)          /* ViSession */
#define VI_ATTR_GPIB_PRIMARY_ADDR ((ViAttr)0x3FFF0172)   /* ViUInt16 */
#define VI_ATTR_GPIB_SECONDARY_ADDR ((ViAttr)0x3FFF0173) /* ViUInt16 */
#define VI_ATTR_RSRC_MANF_NAME ((ViAttr)0xBFFF0174)      /* ViChar[256] */
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176)            /* ViUInt16 */
#define VI_ATTR_TCPIP_DEVICE_NAME ((ViAttr)0xBFFF0199)   /* ViChar[256] */
#define VI_ATTR_USB_SERIAL_NUM ((ViAttr)0xBFFF01A0)      /* ViChar[256] */
#define VI_ATTR_USB_INTFC_NUM ((ViAttr)0x3FFF01A1)       /* ViInt16 */

#define VI_INTF_ASRL 4
#define VI_NO_SEC_ADDR 0xFFFF
#define VI_TMO_INFINITE 0xFFFFFFFFu
#define VI_ALL_ENABLED_EVENTS ((ViEventType)0x3FFF7FFF)
#define VI_QUEUE 1
#define VI_HNDLR 2
#define VI_SUSPEND_HNDLR 4
#define VI_ALL_MECH 0xFFFF

namespace tv::visa::own {

ViStatus viParseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *interfaceType, ViUInt16 *interfaceNumber);
ViStatus viParseRsrcEx(ViSession rm, ViConstRsrc name, ViUInt16 *interfaceType, ViUInt16 *interfaceNumber,
                       ViChar resourceClass[VI_FIND_BUFLEN], ViChar expandedName[VI_FIND_BUFLEN],
                       ViChar alias[VI_FIND_BUFLEN]);
ViStatus viReadSTB(ViSession vi, ViUInt16 *status);
ViStatus viDisableEvent(ViSession vi, ViEventType event, ViUInt16 mechanism);
ViStatus viDiscardEvents(ViSession vi, ViEventType event, ViUInt16 mechanism);
// The answer of every VISA call this library does not offer, after the
// handle is checked: VI_ERROR_NSUP_OPER, or VI_ERROR_INV_OBJECT.
ViStatus notOffered(ViObject vi);
// No buffers are kept here: there is never anything to flush.
ViStatus viFlush(ViSession vi, ViUInt16 mask);

// Register access of every width over the instruments' 16-bit registers:
// a byte read takes its lane of the 16-bit register (big-endian, as on the
// VXI bus), a 32-bit access is two 16-bit ones, high word first. Byte
// writes are refused (VI_ERROR_NSUP_WIDTH): no register takes half a word.
ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 *value);
ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 *value);
ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 value);
ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 value);
ViStatus viMoveIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt8 *buffer);
ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt16 *buffer);
ViStatus viMoveIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt32 *buffer);
ViStatus viMoveOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt8 *buffer);
ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt16 *buffer);
ViStatus viMoveOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt32 *buffer);

} // namespace tv::visa::own
