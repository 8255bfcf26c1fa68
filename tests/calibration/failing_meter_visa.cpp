// A VISA library that stands between the program and the simulated bench
// (the library named by TARVO_INNER_VISA) and spoils one reading of the
// multimeter, as a meter or a vendor's VISA may: TARVO_METER_FAULT is
// "<kind>@<n>", the n-th reading query (FETC?, READ?, MEAS?) of the run
// gets the fault of that kind; every other call passes through untouched.
//   status    the read fails with a status no VISA knows (0xBFFFDEAD)
//   late      the read times out; the answer comes after all, to the next
//             read, whatever was asked meanwhile (a clear does not catch it)
//   long      the reply runs to 20 KB
//   nan       the reply is "NaN"
//   huge      the reply is "+1E400", beyond a double
//   hex       the reply is "0x1p-3", no decimal number
//   overload  the reply is the overload value +9.9E37
//   silent    every read from then on hands out nothing with VI_SUCCESS_MAX_CNT
//   endless   the same, and the session's time-out reads as infinite
// A silent session first touches the file TARVO_METER_FAULT_NOTE, if named.
#include "interfaces/visa.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr ViStatus kUnknownError = static_cast<ViStatus>(0xBFFFDEADu);

template <typename Function> Function inner(const char *name)
{
    static void *library = [] {
        const char *path = std::getenv("TARVO_INNER_VISA");
        return path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    }();
    if (!library)
        std::abort(); // a test that forgot the inner library: nothing to forward to
    return reinterpret_cast<Function>(dlsym(library, name));
}

#define FORWARD(name, ...) inner<decltype(&::name)>(#name)(__VA_ARGS__)

struct Fault {
    std::string kind;
    int at = 0;
};

Fault armed()
{
    const char *text = std::getenv("TARVO_METER_FAULT");
    const char *at = text ? std::strchr(text, '@') : nullptr;
    if (!at)
        return {};
    return {std::string(text, at), std::atoi(at + 1)};
}

const Fault fault = armed();
int queriesSeen = 0;
ViSession spoiled = VI_NULL; // the session whose next read gets the fault
std::string spoiledReply;    // what is left of a reply this library made up
bool timedOut = false;       // late: the read that timed out is over

bool isReadingQuery(const void *data, ViUInt32 count)
{
    const std::string command(static_cast<const char *>(data), count);
    for (const char *query : {"FETC?", "READ?", "MEAS?"})
        if (command.rfind(query, 0) == 0)
            return true;
    return false;
}

// Takes what the instrument really answered, so that the made-up reply is
// the only one the caller sees.
std::string swallowReply(ViSession vi)
{
    std::string reply;
    char piece[256];
    ViStatus status = VI_SUCCESS_MAX_CNT;
    while (status == VI_SUCCESS_MAX_CNT) {
        ViUInt32 got = 0;
        status = FORWARD(viRead, vi, piece, sizeof piece, &got);
        reply.append(piece, status < VI_SUCCESS ? 0 : got);
    }
    return reply;
}

ViStatus serveMadeUp(void *buffer, ViUInt32 count, ViUInt32 *got)
{
    const std::size_t n = std::min<std::size_t>(count, spoiledReply.size());
    std::memcpy(buffer, spoiledReply.data(), n);
    spoiledReply.erase(0, n);
    if (got)
        *got = static_cast<ViUInt32>(n);
    if (!spoiledReply.empty())
        return VI_SUCCESS_MAX_CNT;
    spoiled = VI_NULL;
    return VI_SUCCESS;
}

bool neverEnds() { return fault.kind == "silent" || fault.kind == "endless"; }

ViStatus handOutNothing()
{
    static const bool noted = [] {
        if (const char *path = std::getenv("TARVO_METER_FAULT_NOTE"))
            if (FILE *file = std::fopen(path, "w"))
                std::fclose(file);
        return true;
    }();
    (void)noted;
    return VI_SUCCESS_MAX_CNT;
}

ViStatus spoil(ViSession vi, void *buffer, ViUInt32 count, ViUInt32 *got)
{
    if (got)
        *got = 0;
    if (neverEnds())
        return handOutNothing();
    if (fault.kind == "status") {
        spoiled = VI_NULL;
        return kUnknownError;
    }
    if (fault.kind == "late" && !timedOut) {
        timedOut = true;
        spoiledReply = swallowReply(vi);
        return VI_ERROR_TMO;
    }
    if (spoiledReply.empty()) {
        swallowReply(vi);
        spoiledReply = fault.kind == "long" ? std::string(20 * 1024, '1') + "\n"
            : fault.kind == "nan"           ? "NaN\n"
            : fault.kind == "huge"          ? "+1E400\n"
            : fault.kind == "hex"           ? "0x1p-3\n"
                                            : "+9.9E37\n";
    }
    return serveMadeUp(buffer, count, got);
}

} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT ViStatus viOpenDefaultRM(ViSession *rm) { return FORWARD(viOpenDefaultRM, rm); }
EXPORT ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, ViChar *desc)
{
    return FORWARD(viFindRsrc, rm, expr, list, count, desc);
}
EXPORT ViStatus viFindNext(ViFindList list, ViChar *desc) { return FORWARD(viFindNext, list, desc); }
EXPORT ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi)
{
    return FORWARD(viOpen, rm, name, mode, timeout, vi);
}
EXPORT ViStatus viClose(ViObject object) { return FORWARD(viClose, object); }
// A clear discards a reply the instrument was giving, not one still to come.
EXPORT ViStatus viClear(ViSession vi)
{
    if (vi == spoiled && fault.kind != "late" && !neverEnds()) {
        spoiled = VI_NULL;
        spoiledReply.clear();
    }
    return FORWARD(viClear, vi);
}
EXPORT ViStatus viGetAttribute(ViObject object, ViAttr attr, void *value)
{
    if (fault.kind == "endless" && object == spoiled && attr == VI_ATTR_TMO_VALUE) {
        *static_cast<ViUInt32 *>(value) = 0xFFFFFFFFu; // infinite
        return VI_SUCCESS;
    }
    return FORWARD(viGetAttribute, object, attr, value);
}
EXPORT ViStatus viSetAttribute(ViObject object, ViAttr attr, ViAttrState value)
{
    return FORWARD(viSetAttribute, object, attr, value);
}
EXPORT ViStatus viLock(ViSession vi, ViAccessMode mode, ViUInt32 timeout, const char *key, ViChar *given)
{
    return FORWARD(viLock, vi, mode, timeout, key, given);
}
EXPORT ViStatus viUnlock(ViSession vi) { return FORWARD(viUnlock, vi); }
EXPORT ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    return FORWARD(viIn16, vi, space, offset, value);
}
EXPORT ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    return FORWARD(viOut16, vi, space, offset, value);
}
EXPORT ViStatus viStatusDesc(ViObject object, ViStatus status, ViChar *desc)
{
    return FORWARD(viStatusDesc, object, status, desc);
}

EXPORT ViStatus viWrite(ViSession vi, const void *data, ViUInt32 count, ViUInt32 *written)
{
    if (fault.at > 0 && isReadingQuery(data, count) && ++queriesSeen == fault.at)
        spoiled = vi;
    return FORWARD(viWrite, vi, data, count, written);
}

EXPORT ViStatus viRead(ViSession vi, void *buffer, ViUInt32 count, ViUInt32 *got)
{
    if (vi == spoiled)
        return spoil(vi, buffer, count, got);
    return FORWARD(viRead, vi, buffer, count, got);
}
