// The VISA calls ordinary clients make beyond the program's subset, under
// their standard C names; the subset itself is exported by the VISA layer's
// own export file.
#include "platform/visa/visa_extras.h"

#include <cstdarg>

namespace own = tv::visa::own;

extern "C" {

ViStatus viParseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *interfaceType, ViUInt16 *interfaceNumber)
{
    return own::viParseRsrc(rm, name, interfaceType, interfaceNumber);
}

ViStatus viParseRsrcEx(ViSession rm, ViConstRsrc name, ViUInt16 *interfaceType, ViUInt16 *interfaceNumber,
                       ViChar resourceClass[VI_FIND_BUFLEN], ViChar expandedName[VI_FIND_BUFLEN],
                       ViChar alias[VI_FIND_BUFLEN])
{
    return own::viParseRsrcEx(rm, name, interfaceType, interfaceNumber, resourceClass, expandedName, alias);
}

ViStatus viReadSTB(ViSession vi, ViUInt16 *status) { return own::viReadSTB(vi, status); }

ViStatus viDisableEvent(ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    return own::viDisableEvent(vi, event, mechanism);
}

ViStatus viDiscardEvents(ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    return own::viDiscardEvents(vi, event, mechanism);
}

ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 *value)
{
    return own::viIn8(vi, space, offset, value);
}

ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 *value)
{
    return own::viIn32(vi, space, offset, value);
}

ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 value)
{
    return own::viOut8(vi, space, offset, value);
}

ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 value)
{
    return own::viOut32(vi, space, offset, value);
}

ViStatus viMoveIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt8 *buffer)
{
    return own::viMoveIn8(vi, space, offset, length, buffer);
}

ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt16 *buffer)
{
    return own::viMoveIn16(vi, space, offset, length, buffer);
}

ViStatus viMoveIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt32 *buffer)
{
    return own::viMoveIn32(vi, space, offset, length, buffer);
}

ViStatus viMoveOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt8 *buffer)
{
    return own::viMoveOut8(vi, space, offset, length, buffer);
}

ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt16 *buffer)
{
    return own::viMoveOut16(vi, space, offset, length, buffer);
}

ViStatus viMoveOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt32 *buffer)
{
    return own::viMoveOut32(vi, space, offset, length, buffer);
}

} // extern "C"

// The rest of the VISA C API, declared here from its published function
// list: a client that calls one gets a status, not a missing symbol.
// Events, handlers, asynchronous and file I/O, formatted I/O beyond our
// viQueryf subset, buffers, triggers, interface controls, 64-bit and mapped
// register access and shared memory are not offered.

namespace {

using ViAddr = void *;
using ViEvent = ViObject;
using ViJobId = ViUInt32;
using ViBusAddress64 = ViUInt64;
using ViHndlr = ViStatus (*)(ViSession, ViEventType, ViEvent, ViAddr);

ViStatus notOffered(ViObject vi) { return own::notOffered(vi); }

template <typename T> ViStatus notOfferedZeroing(ViObject vi, T *out)
{
    if (out)
        *out = T{};
    return notOffered(vi);
}

} // namespace

extern "C" {

ViStatus viFlush(ViSession vi, ViUInt16 mask) { return own::viFlush(vi, mask); }

ViStatus viEnableEvent(ViSession vi, ViEventType, ViUInt16, ViUInt32) { return notOffered(vi); }
ViStatus viWaitOnEvent(ViSession vi, ViEventType, ViUInt32, ViEventType *outType, ViEvent *outContext)
{
    if (outType)
        *outType = 0;
    return notOfferedZeroing(vi, outContext);
}
ViStatus viInstallHandler(ViSession vi, ViEventType, ViHndlr, ViAddr) { return notOffered(vi); }
ViStatus viUninstallHandler(ViSession vi, ViEventType, ViHndlr, ViAddr) { return notOffered(vi); }
ViStatus viTerminate(ViObject vi, ViUInt16, ViJobId) { return notOffered(vi); }

ViStatus viReadAsync(ViSession vi, ViUInt8 *, ViUInt32, ViJobId *job) { return notOfferedZeroing(vi, job); }
ViStatus viWriteAsync(ViSession vi, const ViUInt8 *, ViUInt32, ViJobId *job) { return notOfferedZeroing(vi, job); }
ViStatus viReadToFile(ViSession vi, const char *, ViUInt32, ViUInt32 *count) { return notOfferedZeroing(vi, count); }
ViStatus viWriteFromFile(ViSession vi, const char *, ViUInt32, ViUInt32 *count) { return notOfferedZeroing(vi, count); }
ViStatus viAssertTrigger(ViSession vi, ViUInt16) { return notOffered(vi); }
ViStatus viSetBuf(ViSession vi, ViUInt16, ViUInt32) { return notOffered(vi); }
ViStatus viBufWrite(ViSession vi, const ViUInt8 *, ViUInt32, ViUInt32 *count) { return notOfferedZeroing(vi, count); }
ViStatus viBufRead(ViSession vi, ViUInt8 *, ViUInt32, ViUInt32 *count) { return notOfferedZeroing(vi, count); }

ViStatus viPrintf(ViSession vi, const char *, ...) { return notOffered(vi); }
ViStatus viVPrintf(ViSession vi, const char *, va_list) { return notOffered(vi); }
ViStatus viSPrintf(ViSession vi, ViUInt8 *, const char *, ...) { return notOffered(vi); }
ViStatus viVSPrintf(ViSession vi, ViUInt8 *, const char *, va_list) { return notOffered(vi); }
ViStatus viScanf(ViSession vi, const char *, ...) { return notOffered(vi); }
ViStatus viVScanf(ViSession vi, const char *, va_list) { return notOffered(vi); }
ViStatus viSScanf(ViSession vi, const ViUInt8 *, const char *, ...) { return notOffered(vi); }
ViStatus viVSScanf(ViSession vi, const ViUInt8 *, const char *, va_list) { return notOffered(vi); }
ViStatus viVQueryf(ViSession vi, const char *, const char *, va_list) { return notOffered(vi); }

ViStatus viGpibControlREN(ViSession vi, ViUInt16) { return notOffered(vi); }
ViStatus viGpibControlATN(ViSession vi, ViUInt16) { return notOffered(vi); }
ViStatus viGpibSendIFC(ViSession vi) { return notOffered(vi); }
ViStatus viGpibCommand(ViSession vi, const ViUInt8 *, ViUInt32, ViUInt32 *count)
{
    return notOfferedZeroing(vi, count);
}
ViStatus viGpibPassControl(ViSession vi, ViUInt16, ViUInt16) { return notOffered(vi); }
ViStatus viVxiCommandQuery(ViSession vi, ViUInt16, ViUInt32, ViUInt32 *response)
{
    return notOfferedZeroing(vi, response);
}
ViStatus viVxiServantResponse(ViSession vi, ViInt16, ViUInt32) { return notOffered(vi); }
ViStatus viAssertUtilSignal(ViSession vi, ViUInt16) { return notOffered(vi); }
ViStatus viAssertIntrSignal(ViSession vi, ViInt16, ViUInt32) { return notOffered(vi); }
ViStatus viMapTrigger(ViSession vi, ViInt16, ViInt16, ViUInt16) { return notOffered(vi); }
ViStatus viUnmapTrigger(ViSession vi, ViInt16, ViInt16) { return notOffered(vi); }
ViStatus viUsbControlOut(ViSession vi, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, const ViUInt8 *)
{
    return notOffered(vi);
}
ViStatus viUsbControlIn(ViSession vi, ViInt16, ViInt16, ViUInt16, ViUInt16, ViUInt16, ViUInt8 *, ViUInt16 *count)
{
    return notOfferedZeroing(vi, count);
}
ViStatus viPxiReserveTriggers(ViSession vi, ViInt16, const ViInt16 *, const ViInt16 *, ViInt16 *failure)
{
    return notOfferedZeroing(vi, failure);
}

// The registers are 16 bits wide; the extended offsets are the same 64-bit
// offsets on this platform.
ViStatus viIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt8 *value)
{
    return own::viIn8(vi, space, offset, value);
}
ViStatus viIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt16 *value)
{
    return viIn16(vi, space, offset, value);
}
ViStatus viIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt32 *value)
{
    return own::viIn32(vi, space, offset, value);
}
ViStatus viOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt8 value)
{
    return own::viOut8(vi, space, offset, value);
}
ViStatus viOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt16 value)
{
    return viOut16(vi, space, offset, value);
}
ViStatus viOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt32 value)
{
    return own::viOut32(vi, space, offset, value);
}
ViStatus viMoveIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViUInt8 *buffer)
{
    return own::viMoveIn8(vi, space, offset, length, buffer);
}
ViStatus viMoveIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViUInt16 *buffer)
{
    return own::viMoveIn16(vi, space, offset, length, buffer);
}
ViStatus viMoveIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViUInt32 *buffer)
{
    return own::viMoveIn32(vi, space, offset, length, buffer);
}
ViStatus viMoveOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, const ViUInt8 *buffer)
{
    return own::viMoveOut8(vi, space, offset, length, buffer);
}
ViStatus viMoveOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, const ViUInt16 *buffer)
{
    return own::viMoveOut16(vi, space, offset, length, buffer);
}
ViStatus viMoveOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, const ViUInt32 *buffer)
{
    return own::viMoveOut32(vi, space, offset, length, buffer);
}

ViStatus viIn64(ViSession vi, ViUInt16, ViBusAddress, ViUInt64 *value) { return notOfferedZeroing(vi, value); }
ViStatus viIn64Ex(ViSession vi, ViUInt16, ViBusAddress64, ViUInt64 *value) { return notOfferedZeroing(vi, value); }
ViStatus viOut64(ViSession vi, ViUInt16, ViBusAddress, ViUInt64) { return notOffered(vi); }
ViStatus viOut64Ex(ViSession vi, ViUInt16, ViBusAddress64, ViUInt64) { return notOffered(vi); }
ViStatus viMoveIn64(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViUInt64 *) { return notOffered(vi); }
ViStatus viMoveIn64Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViUInt64 *) { return notOffered(vi); }
ViStatus viMoveOut64(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, const ViUInt64 *) { return notOffered(vi); }
ViStatus viMoveOut64Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, const ViUInt64 *) { return notOffered(vi); }
ViStatus viMove(ViSession vi, ViUInt16, ViBusAddress, ViUInt16, ViUInt16, ViBusAddress, ViUInt16, ViBusSize)
{
    return notOffered(vi);
}
ViStatus viMoveEx(ViSession vi, ViUInt16, ViBusAddress64, ViUInt16, ViUInt16, ViBusAddress64, ViUInt16, ViBusSize)
{
    return notOffered(vi);
}
ViStatus viMoveAsync(ViSession vi, ViUInt16, ViBusAddress, ViUInt16, ViUInt16, ViBusAddress, ViUInt16, ViBusSize,
                     ViJobId *job)
{
    return notOfferedZeroing(vi, job);
}
ViStatus viMoveAsyncEx(ViSession vi, ViUInt16, ViBusAddress64, ViUInt16, ViUInt16, ViBusAddress64, ViUInt16, ViBusSize,
                       ViJobId *job)
{
    return notOfferedZeroing(vi, job);
}
ViStatus viMapAddress(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViBoolean, ViAddr, ViAddr *address)
{
    return notOfferedZeroing(vi, address);
}
ViStatus viMapAddressEx(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViBoolean, ViAddr, ViAddr *address)
{
    return notOfferedZeroing(vi, address);
}
ViStatus viUnmapAddress(ViSession vi) { return notOffered(vi); }
// Nothing is ever mapped, so there is no address to peek at or poke.
void viPeek8(ViSession, ViAddr, ViUInt8 *value)
{
    if (value)
        *value = 0;
}
void viPeek16(ViSession, ViAddr, ViUInt16 *value)
{
    if (value)
        *value = 0;
}
void viPeek32(ViSession, ViAddr, ViUInt32 *value)
{
    if (value)
        *value = 0;
}
void viPeek64(ViSession, ViAddr, ViUInt64 *value)
{
    if (value)
        *value = 0;
}
void viPoke8(ViSession, ViAddr, ViUInt8) {}
void viPoke16(ViSession, ViAddr, ViUInt16) {}
void viPoke32(ViSession, ViAddr, ViUInt32) {}
void viPoke64(ViSession, ViAddr, ViUInt64) {}
ViStatus viMemAlloc(ViSession vi, ViBusSize, ViBusAddress *offset) { return notOfferedZeroing(vi, offset); }
ViStatus viMemAllocEx(ViSession vi, ViBusSize, ViBusAddress64 *offset) { return notOfferedZeroing(vi, offset); }
ViStatus viMemFree(ViSession vi, ViBusAddress) { return notOffered(vi); }
ViStatus viMemFreeEx(ViSession vi, ViBusAddress64) { return notOffered(vi); }

} // extern "C"
