// A VISA library as a vendor's may behave: a USB carrier box whose open
// succeeds with a warning (VI_SUCCESS_DEV_NPRESENT) and whose identification
// reply runs to 2,000 characters, and a network box that answers plainly.
// Its viQueryf writes "%t" replies whole, as a vendor's does, so a caller
// that lets it fill a fixed buffer is overrun. Every call that matters is
// written, one line each, to the file named by TARVO_FAKE_VISA_JOURNAL.
// TARVO_FAKE_VISA_COUNT makes its search report that many resources, though
// viFindNext finds no more than the two.
#include "interfaces/visa.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr ViFindList kList = 2;
constexpr const char *kUsb = "USB0::0x0C5A::0x1004::LONG-7::INSTR";
constexpr const char *kLxi = "TCPIP0::192.0.2.7::inst0::INSTR";

struct Session {
    ViSession rm;
    std::string resource;
};
std::map<ViSession, Session> sessions;    // instrument sessions
std::map<ViSession, std::string> pending; // what a read would take
ViSession nextSession = 100;
int found = 0; // resources the search has handed out
ViSession nextManager = 10;

void note(const std::string &line)
{
    const char *path = std::getenv("TARVO_FAKE_VISA_JOURNAL");
    if (!path)
        return;
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string identification(const std::string &resource)
{
    if (resource == kUsb)
        return "KASTELINOR,KORBUS,LONG-7,FW2," + std::string(2000, 'A') + "\n";
    return "KASTELINOR,KORBUS,NET-1,FW1\n";
}

void copyName(const char *name, ViChar *desc)
{
    if (desc)
        std::snprintf(desc, VI_FIND_BUFLEN, "%s", name);
}

} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT ViStatus viOpenDefaultRM(ViSession *rm)
{
    *rm = nextManager++;
    return VI_SUCCESS;
}

EXPORT ViStatus viFindRsrc(ViSession, const char *, ViFindList *list, ViUInt32 *count, ViChar *desc)
{
    if (list)
        *list = kList;
    const char *claimed = std::getenv("TARVO_FAKE_VISA_COUNT");
    if (count)
        *count = claimed ? static_cast<ViUInt32>(std::atoi(claimed)) : 2;
    copyName(kUsb, desc);
    found = 1;
    return VI_SUCCESS;
}

EXPORT ViStatus viFindNext(ViFindList, ViChar *desc)
{
    if (found >= 2)
        return VI_ERROR_RSRC_NFOUND;
    ++found;
    copyName(kLxi, desc);
    return VI_SUCCESS;
}

EXPORT ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode, ViUInt32, ViSession *vi)
{
    const std::string resource = name ? name : "";
    if (resource != kUsb && resource != kLxi) {
        *vi = VI_NULL;
        return VI_ERROR_RSRC_NFOUND;
    }
    *vi = nextSession++;
    sessions[*vi] = Session{rm, resource};
    note("open " + std::to_string(*vi) + " " + resource);
    return resource == kUsb ? VI_SUCCESS_DEV_NPRESENT : VI_SUCCESS;
}

// Closing a resource manager session closes every session opened through it.
EXPORT ViStatus viClose(ViObject obj)
{
    for (auto at = sessions.begin(); at != sessions.end();) {
        if (at->first == obj || at->second.rm == obj) {
            note("close " + std::to_string(at->first));
            pending.erase(at->first);
            at = sessions.erase(at);
        } else {
            ++at;
        }
    }
    return VI_SUCCESS;
}

EXPORT ViStatus viClear(ViSession vi)
{
    note("clear " + std::to_string(vi));
    pending.erase(vi);
    return VI_SUCCESS;
}

EXPORT ViStatus viGetAttribute(ViObject obj, ViAttr attr, void *value)
{
    const auto found = sessions.find(obj);
    if (found == sessions.end())
        return VI_ERROR_INV_OBJECT;
    if (attr == VI_ATTR_INTF_TYPE) {
        *static_cast<ViUInt16 *>(value) = found->second.resource == kUsb ? VI_INTF_USB : VI_INTF_TCPIP;
        return VI_SUCCESS;
    }
    if (attr == VI_ATTR_TCPIP_ADDR && found->second.resource == kLxi) {
        std::snprintf(static_cast<char *>(value), VI_FIND_BUFLEN, "192.0.2.7");
        return VI_SUCCESS;
    }
    return VI_ERROR_NSUP_ATTR;
}

EXPORT ViStatus viSetAttribute(ViObject, ViAttr, ViAttrState) { return VI_SUCCESS; }

EXPORT ViStatus viLock(ViSession, ViAccessMode, ViUInt32, const char *, ViChar *accessKey)
{
    if (accessKey)
        accessKey[0] = '\0';
    return VI_SUCCESS;
}

EXPORT ViStatus viUnlock(ViSession) { return VI_SUCCESS; }

EXPORT ViStatus viWrite(ViSession vi, const void *buf, ViUInt32 count, ViUInt32 *written)
{
    const auto found = sessions.find(vi);
    if (found == sessions.end())
        return VI_ERROR_INV_OBJECT;
    const std::string command(static_cast<const char *>(buf), count);
    note("write " + std::to_string(vi) + " " + command.substr(0, command.find('\n')));
    pending[vi] = command.rfind("*IDN?", 0) == 0 ? identification(found->second.resource) : std::string();
    if (written)
        *written = count;
    return VI_SUCCESS;
}

EXPORT ViStatus viRead(ViSession vi, void *buf, ViUInt32 count, ViUInt32 *read)
{
    std::string &rest = pending[vi];
    if (rest.empty())
        return VI_ERROR_TMO;
    const std::size_t n = std::min<std::size_t>(count, rest.size());
    std::memcpy(buf, rest.data(), n);
    rest.erase(0, n);
    if (read)
        *read = static_cast<ViUInt32>(n);
    return rest.empty() ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
}

// "%t" fills the caller's buffer with the whole reply: no bound.
EXPORT ViStatus viQueryf(ViSession vi, const char *, const char *readFmt, ...)
{
    note("queryf " + std::to_string(vi));
    const auto found = sessions.find(vi);
    if (found == sessions.end())
        return VI_ERROR_INV_OBJECT;
    va_list args;
    va_start(args, readFmt);
    char *reply = va_arg(args, char *);
    va_end(args);
    const std::string text = identification(found->second.resource);
    std::memcpy(reply, text.c_str(), text.size() + 1);
    return VI_SUCCESS;
}

EXPORT ViStatus viIn16(ViSession, ViUInt16, ViBusAddress, ViUInt16 *) { return VI_ERROR_NSUP_OPER; }
EXPORT ViStatus viOut16(ViSession, ViUInt16, ViBusAddress, ViUInt16) { return VI_ERROR_NSUP_OPER; }

EXPORT ViStatus viStatusDesc(ViObject, ViStatus status, ViChar *desc)
{
    std::snprintf(desc, VI_FIND_BUFLEN, "status 0x%08X", static_cast<unsigned>(status));
    return VI_SUCCESS;
}
