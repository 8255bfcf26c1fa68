// Our own VISA session layer over a Backend: resource manager, search,
// sessions, locks, messages, device clear and registers. Every call checks its
// handles and pointers first, so bad input gives a status.
#include "interfaces/visa.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/visa/backend.h"
#include "platform/visa/default_backend.h"
#include "platform/visa/resource_pattern.h"
#include "platform/visa/status_codes.h"
#include "platform/visa/visa_calls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tv::visa {

ViStatus Instrument::in16(ViUInt16, ViBusAddress, ViUInt16 *) { return VI_ERROR_NSUP_OPER; }
ViStatus Instrument::out16(ViUInt16, ViBusAddress, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus Instrument::write(const char *, ViUInt32, ViUInt32 *) { return VI_ERROR_NSUP_OPER; }
ViStatus Instrument::read(char *, ViUInt32, ViUInt32 *) { return VI_ERROR_NSUP_OPER; }

ViStatus Instrument::clear()
{
    // Reading at once takes what the instrument still holds and waits for
    // nothing; the bound stops an instrument that never runs dry.
    constexpr int kMostPieces = 4096;
    char piece[VI_FIND_BUFLEN];
    for (int i = 0; i < kMostPieces; ++i) {
        useTimeout(0.0);
        ViUInt32 got = 0;
        const ViStatus status = read(piece, sizeof piece, &got);
        if (status == VI_ERROR_NSUP_OPER)
            return status;
        if (status != VI_SUCCESS_MAX_CNT)
            return VI_SUCCESS;
    }
    return VI_SUCCESS;
}

namespace {

constexpr ViUInt32 kInfiniteTimeout = 0xFFFFFFFFu;
constexpr ViAccessMode kLoadConfig = 4;

struct Session {
    ViSession rm;
    std::shared_ptr<Instrument> instrument;
    std::string lockKey;
    unsigned long generation;
    unsigned lockCount = 0;
    ViUInt32 timeout = 2000; // milliseconds, VISA's usual default
};

struct FindList {
    ViSession rm;
    std::vector<std::string> names;
    std::size_t next = 0;
};

struct Layer {
    std::recursive_mutex mutex;
    Backend *installed = nullptr;
    ViObject nextHandle = 0x100;
    std::map<ViObject, bool> managers;
    std::map<ViObject, Session> sessions;
    std::map<ViObject, FindList> findLists;
    std::map<std::string, ViSession> lockOwners;

    Backend *backend() { return installed ? installed : defaultBackend(); }
    ViObject newHandle() { return nextHandle++; }

    void dropSession(ViObject handle)
    {
        auto found = sessions.find(handle);
        if (found == sessions.end())
            return;
        auto owner = lockOwners.find(found->second.lockKey);
        if (owner != lockOwners.end() && owner->second == handle)
            lockOwners.erase(owner);
        sessions.erase(found);
    }

    void dropStaleSessions()
    {
        Backend *b = backend();
        const unsigned long current = b ? b->generation() : 0;
        std::vector<ViObject> stale;
        for (const auto &[handle, session] : sessions)
            if (session.generation != current)
                stale.push_back(handle);
        for (ViObject handle : stale)
            dropSession(handle);
        if (!stale.empty())
            findLists.clear();
    }

    void clear()
    {
        managers.clear();
        sessions.clear();
        findLists.clear();
        lockOwners.clear();
    }

    // The session behind a handle, or nullptr for unknown and stale handles.
    Session *session(ViSession vi)
    {
        auto found = sessions.find(vi);
        if (found == sessions.end())
            return nullptr;
        Backend *b = backend();
        if (!b || found->second.generation != b->generation()) {
            dropSession(vi);
            return nullptr;
        }
        return &found->second;
    }

    bool lockedByOther(const Session &s, ViSession vi) const
    {
        auto owner = lockOwners.find(s.lockKey);
        return owner != lockOwners.end() && owner->second != vi;
    }
};

Layer &layer()
{
    // Never destroyed: drivers may still close sessions while the process ends.
    static Layer *instance = new Layer;
    return *instance;
}

bool plausibleResourceName(const char *name)
{
    if (!name)
        return false;
    const std::string text = name;
    if (text.empty() || text.size() >= VI_FIND_BUFLEN)
        return false;
    for (char c : text)
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
            return false;
    const auto separator = text.find("::");
    if (separator == std::string::npos || separator == 0)
        return false;
    std::string board = asciiLower(text.substr(0, separator));
    while (!board.empty() && std::isdigit(static_cast<unsigned char>(board.back())))
        board.pop_back();
    static const char *const interfaces[] = {"vxi", "gpib-vxi", "gpib", "tcpip", "usb", "asrl", "pxi"};
    return std::any_of(std::begin(interfaces), std::end(interfaces), [&](const char *known) { return board == known; });
}

void copyName(const std::string &name, ViChar *desc)
{
    if (!desc)
        return;
    const std::size_t n = std::min(name.size(), static_cast<std::size_t>(VI_FIND_BUFLEN - 1));
    std::memcpy(desc, name.data(), n);
    desc[n] = '\0';
}

// A lock held by another session of this process cannot end while we wait on
// one thread, so a wait only lets the time-out pass.
ViStatus waitForLock(ViUInt32 timeout)
{
    if (timeout == VI_TMO_IMMEDIATE || timeout == kInfiniteTimeout)
        return VI_ERROR_RSRC_LOCKED;
    Delay(timeout / 1000.0);
    return VI_ERROR_TMO;
}

ViStatus acquireLock(Layer &l, Session &s, ViSession vi, ViUInt32 timeout)
{
    if (l.lockedByOther(s, vi))
        return waitForLock(timeout);
    l.lockOwners[s.lockKey] = vi;
    ++s.lockCount;
    return VI_SUCCESS;
}

} // namespace

void setBackend(Backend *backend)
{
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    l.clear();
    l.installed = backend;
}

void closeAllSessions()
{
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    l.clear();
}

// The calls themselves, under the standard names inside this namespace.
namespace own {

ViStatus viOpenDefaultRM(ViSession *rm)
{
    if (!rm)
        return VI_ERROR_INV_PARAMETER;
    *rm = VI_NULL;
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    Backend *b = l.backend();
    if (!b)
        return VI_ERROR_SYSTEM_ERROR;
    const ViStatus prepared = b->prepare();
    l.dropStaleSessions();
    if (prepared < VI_SUCCESS)
        return prepared;
    const ViObject handle = l.newHandle();
    l.managers[handle] = true;
    *rm = handle;
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, ViChar desc[VI_FIND_BUFLEN])
{
    if (list)
        *list = VI_NULL;
    if (count)
        *count = 0;
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    if (!l.managers.count(rm))
        return VI_ERROR_INV_OBJECT;
    if (!expr)
        return VI_ERROR_INV_EXPR;
    const auto pattern = ResourcePattern::compile(expr);
    if (!pattern)
        return VI_ERROR_INV_EXPR;
    Backend *b = l.backend();
    if (!b)
        return VI_ERROR_SYSTEM_ERROR;
    std::vector<std::string> found;
    for (const std::string &name : b->resources())
        if (pattern->matches(name))
            found.push_back(name);
    if (found.empty())
        return VI_ERROR_RSRC_NFOUND;
    copyName(found.front(), desc);
    if (count)
        *count = static_cast<ViUInt32>(found.size());
    if (list) {
        const ViObject handle = l.newHandle();
        l.findLists[handle] = FindList{rm, std::move(found), 1};
        *list = handle;
    }
    return VI_SUCCESS;
}

ViStatus viFindNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN])
{
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    auto found = l.findLists.find(list);
    if (found == l.findLists.end())
        return VI_ERROR_INV_OBJECT;
    FindList &f = found->second;
    if (f.next >= f.names.size())
        return VI_ERROR_RSRC_NFOUND;
    copyName(f.names[f.next++], desc);
    return VI_SUCCESS;
}

ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi)
{
    if (!vi)
        return VI_ERROR_INV_PARAMETER;
    *vi = VI_NULL;
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    if (!l.managers.count(rm))
        return VI_ERROR_INV_OBJECT;
    if ((mode & ~(VI_EXCLUSIVE_LOCK | kLoadConfig)) != 0)
        return VI_ERROR_INV_ACC_MODE;
    if (!plausibleResourceName(name))
        return VI_ERROR_INV_RSRC_NAME;
    Backend *b = l.backend();
    if (!b)
        return VI_ERROR_SYSTEM_ERROR;
    std::shared_ptr<Instrument> instrument;
    const ViStatus opened = b->open(name, instrument);
    if (opened < VI_SUCCESS)
        return opened;
    if (!instrument)
        return VI_ERROR_RSRC_NFOUND;
    const ViObject handle = l.newHandle();
    Session session{rm, instrument, tv::asciiLower(instrument->resourceName()), b->generation()};
    auto [entry, inserted] = l.sessions.emplace(handle, std::move(session));
    (void)inserted;
    if (mode & VI_EXCLUSIVE_LOCK) {
        const ViStatus locked = acquireLock(l, entry->second, handle, timeout);
        if (locked < VI_SUCCESS) {
            l.sessions.erase(entry);
            return locked;
        }
    }
    *vi = handle;
    return VI_SUCCESS;
}

ViStatus viClose(ViObject obj)
{
    if (obj == VI_NULL)
        return VI_WARN_NULL_OBJECT;
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    if (l.findLists.erase(obj))
        return VI_SUCCESS;
    if (l.sessions.count(obj)) {
        l.dropSession(obj);
        return VI_SUCCESS;
    }
    if (l.managers.erase(obj)) {
        std::vector<ViObject> owned;
        for (const auto &[handle, session] : l.sessions)
            if (session.rm == obj)
                owned.push_back(handle);
        for (ViObject handle : owned)
            l.dropSession(handle);
        std::erase_if(l.findLists, [obj](const auto &entry) { return entry.second.rm == obj; });
        return VI_SUCCESS;
    }
    return VI_ERROR_INV_OBJECT;
}

// Runs an attribute call on the session a handle names; managers and find
// lists have none of the attributes offered.
template <typename Act> ViStatus onAttributeOwner(ViObject obj, Act act)
{
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    Session *s = l.session(obj);
    if (!s)
        return (l.managers.count(obj) || l.findLists.count(obj)) ? VI_ERROR_NSUP_ATTR : VI_ERROR_INV_OBJECT;
    return act(*s);
}

// Runs an instrument call after the checks every one makes, in this order:
// the handle, the call's own arguments (`arguments`, VI_SUCCESS when sound),
// a lock another session holds.
template <typename Act> ViStatus onInstrument(ViSession vi, ViStatus arguments, Act act)
{
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    Session *s = l.session(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (arguments != VI_SUCCESS)
        return arguments;
    if (l.lockedByOther(*s, vi))
        return VI_ERROR_RSRC_LOCKED;
    return act(*s);
}

ViStatus viClear(ViSession vi)
{
    return onInstrument(vi, VI_SUCCESS, [](Session &s) { return s.instrument->clear(); });
}

ViStatus viGetAttribute(ViObject obj, ViAttr attr, void *value)
{
    return onAttributeOwner(
        obj, [&](Session &s) { return value ? s.instrument->getAttribute(attr, value) : VI_ERROR_INV_PARAMETER; });
}

ViStatus viLock(ViSession vi, ViAccessMode mode, ViUInt32 timeout, const char *requestedKey,
                ViChar accessKey[VI_FIND_BUFLEN])
{
    (void)requestedKey;
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    Session *s = l.session(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (mode == VI_SHARED_LOCK)
        return VI_ERROR_NSUP_OPER;
    if (mode != VI_EXCLUSIVE_LOCK)
        return VI_ERROR_INV_LOCK_TYPE;
    const ViStatus status = acquireLock(l, *s, vi, timeout);
    if (status == VI_SUCCESS && accessKey)
        accessKey[0] = '\0';
    return status;
}

ViStatus viUnlock(ViSession vi)
{
    Layer &l = layer();
    std::lock_guard guard(l.mutex);
    Session *s = l.session(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (s->lockCount == 0)
        return VI_ERROR_SESN_NLOCKED;
    if (--s->lockCount == 0)
        l.lockOwners.erase(s->lockKey);
    return VI_SUCCESS;
}

ViStatus viWrite(ViSession vi, const void *buf, ViUInt32 count, ViUInt32 *written)
{
    if (written)
        *written = 0;
    const ViStatus arguments = (!buf && count > 0) ? VI_ERROR_INV_PARAMETER : VI_SUCCESS;
    return onInstrument(vi, arguments, [&](Session &s) {
        ViUInt32 done = 0;
        s.instrument->useTimeout(s.timeout / 1000.0);
        const ViStatus status = s.instrument->write(static_cast<const char *>(buf), count, &done);
        if (written)
            *written = done;
        return status;
    });
}

ViStatus viRead(ViSession vi, void *buf, ViUInt32 count, ViUInt32 *read)
{
    if (read)
        *read = 0;
    const ViStatus arguments = (!buf || count == 0) ? VI_ERROR_INV_PARAMETER : VI_SUCCESS;
    return onInstrument(vi, arguments, [&](Session &s) {
        ViUInt32 got = 0;
        s.instrument->useTimeout(s.timeout / 1000.0);
        const ViStatus status = s.instrument->read(static_cast<char *>(buf), count, &got);
        if (read)
            *read = got;
        return status;
    });
}

ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    const ViStatus arguments = !value ? VI_ERROR_INV_PARAMETER
        : space != VI_A16_SPACE       ? VI_ERROR_INV_SPACE
                                      : VI_SUCCESS;
    return onInstrument(vi, arguments, [&](Session &s) { return s.instrument->in16(space, offset, value); });
}

ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    const ViStatus arguments = space != VI_A16_SPACE ? VI_ERROR_INV_SPACE : VI_SUCCESS;
    return onInstrument(vi, arguments, [&](Session &s) { return s.instrument->out16(space, offset, value); });
}

ViStatus viSetAttribute(ViObject obj, ViAttr attr, ViAttrState value)
{
    return onAttributeOwner(obj, [&](Session &s) {
        if (attr != VI_ATTR_TMO_VALUE)
            return VI_ERROR_NSUP_ATTR;
        s.timeout = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    });
}

ViStatus viStatusDesc(ViObject, ViStatus status, ViChar desc[VI_FIND_BUFLEN])
{
    if (!desc)
        return VI_ERROR_INV_PARAMETER;
    static const std::map<ViStatus, const char *> names = {
        {VI_SUCCESS, "VI_SUCCESS: operation completed successfully"},
        {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR: unknown system error"},
        {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT: invalid session or object reference"},
        {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED: resource locked by another session"},
        {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR: invalid search expression"},
        {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND: resource not found"},
        {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME: invalid resource name"},
        {VI_ERROR_TMO, "VI_ERROR_TMO: time-out expired"},
        {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR: attribute not supported"},
        {VI_ERROR_INV_SPACE, "VI_ERROR_INV_SPACE: invalid address space"},
        {VI_ERROR_INV_OFFSET, "VI_ERROR_INV_OFFSET: invalid offset"},
        {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER: operation not supported"},
        {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER: invalid parameter"},
    };
    const auto found = names.find(status);
    if (found != names.end())
        std::snprintf(desc, VI_FIND_BUFLEN, "%s", found->second);
    else
        std::snprintf(desc, VI_FIND_BUFLEN, "VISA status 0x%08X", static_cast<unsigned>(status));
    return VI_SUCCESS;
}

} // namespace own

const VisaCalls &layerCalls()
{
    static const VisaCalls calls{
        own::viOpenDefaultRM, own::viFindRsrc,     own::viFindNext,     own::viOpen,  own::viClose,
        own::viClear,         own::viGetAttribute, own::viSetAttribute, own::viLock,  own::viUnlock,
        own::viWrite,         own::viRead,         own::viIn16,         own::viOut16, own::viStatusDesc,
    };
    return calls;
}

} // namespace tv::visa
