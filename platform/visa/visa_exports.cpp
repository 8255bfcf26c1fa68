// The exported VISA functions: each forwards to the table chosen at start,
// but for viQueryf, which is our subset (interfaces/visa.h) on viWrite and viRead.
#include "platform/visa/message_reply.h"
#include "platform/visa/status_codes.h"
#include "platform/visa/visa_calls.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

using tv::visa::activeCalls;
using tv::visa::VisaCalls;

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

ViStatus viClear(ViSession vi) { return activeCalls().clear(vi); }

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

ViStatus viQueryf(ViSession vi, const char *writeFmt, const char *readFmt, ...)
{
    if (!writeFmt || !readFmt)
        return VI_ERROR_INV_FMT;
    std::string command;
    if (!tv::visa::expandLiteralFormat(writeFmt, command) || std::strcmp(readFmt, "%t") != 0)
        return VI_ERROR_NSUP_FMT;
    va_list args;
    va_start(args, readFmt);
    ViChar *reply = va_arg(args, ViChar *);
    va_end(args);
    if (!reply)
        return VI_ERROR_INV_PARAMETER;
    reply[0] = '\0';
    const VisaCalls &calls = activeCalls();
    ViUInt32 written = 0;
    const ViStatus wrote = calls.write(vi, command.data(), static_cast<ViUInt32>(command.size()), &written);
    if (wrote < VI_SUCCESS)
        return wrote;
    ViUInt32 got = 0;
    const ViStatus status = calls.read(vi, reply, VI_FIND_BUFLEN - 1, &got);
    reply[std::min<ViUInt32>(got, VI_FIND_BUFLEN - 1)] = '\0';
    if (status == VI_SUCCESS_MAX_CNT)
        return tv::visa::dropRestOfMessage(calls, vi);
    return status < VI_SUCCESS ? status : VI_SUCCESS;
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
