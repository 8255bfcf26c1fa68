// The exported VISA functions: each forwards to the table chosen at start.
#include "platform/visa/visa_calls.h"

#include <cstdarg>

using tv::visa::activeCalls;

extern "C" {

ViStatus viOpenDefaultRM(ViSession *rm) { return activeCalls().openDefaultRM(rm); }

ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, ViChar desc[VI_FIND_BUFLEN])
{
    return activeCalls().findRsrc(rm, expr, list, count, desc);
}

ViStatus viFindNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN]) { return activeCalls().findNext(list, desc); }

ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi)
{
    return activeCalls().open(rm, name, mode, timeout, vi);
}

ViStatus viClose(ViObject obj) { return activeCalls().close(obj); }

ViStatus viGetAttribute(ViObject obj, ViAttr attr, void *value) { return activeCalls().getAttribute(obj, attr, value); }

ViStatus viSetAttribute(ViObject obj, ViAttr attr, ViAttrState value)
{
    return activeCalls().setAttribute(obj, attr, value);
}

ViStatus viLock(ViSession vi, ViAccessMode mode, ViUInt32 timeout, const char *requestedKey,
                ViChar accessKey[VI_FIND_BUFLEN])
{
    return activeCalls().lock(vi, mode, timeout, requestedKey, accessKey);
}

ViStatus viUnlock(ViSession vi) { return activeCalls().unlock(vi); }

// The one read format offered, "%t", takes one argument: the reply buffer.
ViStatus viQueryf(ViSession vi, const char *writeFmt, const char *readFmt, ...)
{
    va_list args;
    va_start(args, readFmt);
    ViChar *reply = va_arg(args, ViChar *);
    va_end(args);
    return activeCalls().queryf(vi, writeFmt, readFmt, reply);
}

ViStatus viWrite(ViSession vi, const void *buf, ViUInt32 count, ViUInt32 *written)
{
    return activeCalls().write(vi, buf, count, written);
}

ViStatus viRead(ViSession vi, void *buf, ViUInt32 count, ViUInt32 *read)
{
    return activeCalls().read(vi, buf, count, read);
}

ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    return activeCalls().in16(vi, space, offset, value);
}

ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    return activeCalls().out16(vi, space, offset, value);
}

ViStatus viStatusDesc(ViObject obj, ViStatus status, ViChar desc[VI_FIND_BUFLEN])
{
    return activeCalls().statusDesc(obj, status, desc);
}

} // extern "C"
