// Our own VISA session layer over a Backend: resource manager, search,
// sessions, attributes, locks, messages, device clear and registers. Every
// call checks its handles and pointers first, so bad input gives a status.
#include "interfaces/visa.h"
#include "platform/core/clock.h"
#include "platform/core/interruption.h"
#include "platform/core/text.h"
#include "platform/visa/backend.h"
#include "platform/visa/default_backend.h"
#include "platform/visa/layer_state.h"
#include "platform/visa/resource_pattern.h"
#include "platform/visa/status_codes.h"
#include "platform/visa/status_names.h"
#include "platform/visa/visa_calls.h"
#include "platform/visa/visa_extras.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tv::visa {

namespace {

constexpr double kUsualTimeout = 2.0; // seconds

} // namespace

ViStatus Instrument::in16(ViUInt16, ViBusAddress, ViUInt16 *) { return VI_ERROR_NSUP_OPER; }
ViStatus Instrument::out16(ViUInt16, ViBusAddress, ViUInt16) { return VI_ERROR_NSUP_OPER; }
ViStatus Instrument::write(const char *, ViUInt32, ViUInt32 *) { return VI_ERROR_NSUP_OPER; }
ViStatus Instrument::read(char *, ViUInt32, ViUInt32 *) { return VI_ERROR_NSUP_OPER; }

ViStatus Instrument::clear()
{
    // Each piece is read at once and waits for nothing; the call's time-out
    // bounds the whole drain, and a piece that brings nothing is followed by
    // a pause, so that even an instrument that keeps answering with nothing
    // lets the time run out. An endless time-out drains for the usual time.
    constexpr double kIdlePause = 0.01;
    Clock &clock = currentClock();
    const double limit = std::isinf(timeout()) ? kUsualTimeout : timeout();
    const double end = clock.now() + limit;
    char piece[VI_FIND_BUFLEN];
    for (;;) {
        useTimeout(0.0);
        ViUInt32 got = 0;
        const ViStatus status = read(piece, sizeof piece, &got);
        if (status == VI_ERROR_NSUP_OPER)
            return status;
        if (status != VI_SUCCESS_MAX_CNT)
            return VI_SUCCESS;
        const double now = clock.now();
        if (!(now < end))
            return VI_ERROR_TMO;
        if (got == 0)
            clock.delay(std::min(kIdlePause, end - now));
    }
}

ViStatus Instrument::readStatusByte(ViUInt16 *) { return VI_ERROR_NSUP_OPER; }

namespace layer {

Backend *Tables::backend() { return installed ? installed : defaultBackend(); }

void Tables::dropSession(ViObject handle)
{
    auto found = sessions.find(handle);
    if (found == sessions.end())
        return;
    Session &s = *found->second;
    if (s.resource->exclusiveOwner == handle)
        s.resource->exclusiveOwner = VI_NULL;
    if (s.sharedLocks > 0 && !othersHoldShared(s, handle))
        s.resource->sharedKey.clear();
    sessions.erase(found);
}

void Tables::dropStaleSessions()
{
    Backend *b = backend();
    const unsigned long current = b ? b->generation() : 0;
    std::vector<ViObject> stale;
    for (const auto &[handle, session] : sessions)
        if (session->generation != current)
            stale.push_back(handle);
    for (ViObject handle : stale)
        dropSession(handle);
    if (!stale.empty())
        findLists.clear();
}

void Tables::clear()
{
    managers.clear();
    sessions.clear();
    findLists.clear();
    resources.clear();
}

std::shared_ptr<Session> Tables::session(ViSession vi)
{
    auto found = sessions.find(vi);
    if (found == sessions.end())
        return nullptr;
    Backend *b = backend();
    if (!b || found->second->generation != b->generation()) {
        dropSession(vi);
        return nullptr;
    }
    return found->second;
}

bool Tables::othersHoldShared(const Session &s, ViSession vi) const
{
    return std::any_of(sessions.begin(), sessions.end(), [&](const auto &entry) {
        return entry.first != vi && entry.second->resource == s.resource && entry.second->sharedLocks > 0;
    });
}

bool Tables::lockedByOther(const Session &s, ViSession vi) const
{
    const Resource &r = *s.resource;
    if (r.exclusiveOwner != VI_NULL)
        return r.exclusiveOwner != vi;
    return !r.sharedKey.empty() && s.sharedLocks == 0;
}

Tables &tables()
{
    // Never destroyed: drivers may still close sessions while the process ends.
    static Tables *instance = new Tables;
    return *instance;
}

double timeoutSeconds(ViUInt32 milliseconds)
{
    return milliseconds == VI_TMO_INFINITE ? std::numeric_limits<double>::infinity() : milliseconds / 1000.0;
}

} // namespace layer

namespace {

using layer::Session;
using layer::Tables;
using layer::tables;

constexpr ViAccessMode kLoadConfig = 4;
// What VI_ATTR_RSRC_MANF_NAME tells a client about who made this library.
constexpr char kImplementer[] = "TARVO simulated bench";
constexpr ViVersion kImplementationVersion = 0x00100000; // 1.0
// The VISA whose calls the library exports, every one (5.8); and the maker
// number of the library, which no VXIbus maker's number is.
constexpr ViVersion kSpecVersion = 0x00500800;
constexpr ViUInt16 kImplementerId = 0x3FFF;

void copyText(const std::string &text, ViChar *desc)
{
    if (!desc)
        return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(VI_FIND_BUFLEN - 1));
    std::memcpy(desc, text.data(), n);
    desc[n] = '\0';
}

// The backend's name of the resource a parsed name means, if it has one.
std::optional<std::string> listedName(Backend &b, const ResourceName &wanted)
{
    const std::string key = wanted.key();
    for (const std::string &listed : b.resources()) {
        const auto parsed = ResourceName::parse(listed);
        if (parsed ? parsed->key() == key : equalsNoCase(listed, wanted.canonical()))
            return listed;
    }
    return std::nullopt;
}

std::optional<std::string> literallyListed(Backend &b, const char *name)
{
    if (!name)
        return std::nullopt;
    for (const std::string &listed : b.resources())
        if (equalsNoCase(listed, name))
            return listed;
    return std::nullopt;
}

// Takes a lock as soon as the resource allows, within the time-out.
// attempt runs under the tables' mutex and answers VI_ERROR_RSRC_LOCKED
// while the lock cannot be had.
template <typename Attempt> ViStatus acquireWithin(ViUInt32 timeout, Attempt attempt)
{
    Tables &t = tables();
    ViStatus status = VI_SUCCESS;
    {
        std::lock_guard guard(t.mutex);
        status = attempt();
    }
    if (status != VI_ERROR_RSRC_LOCKED || timeout == VI_TMO_IMMEDIATE)
        return status;
    const WaitEnd end = waitFor(layer::timeoutSeconds(timeout), [&] {
        std::lock_guard guard(t.mutex);
        status = attempt();
        return status != VI_ERROR_RSRC_LOCKED;
    });
    switch (end) {
    case WaitEnd::Done: return status;
    case WaitEnd::Interrupted: return VI_ERROR_ABORT;
    default: return VI_ERROR_TMO;
    }
}

ViStatus takeExclusive(Tables &t, ViSession vi)
{
    const std::shared_ptr<Session> s = t.session(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    layer::Resource &r = *s->resource;
    if ((r.exclusiveOwner != VI_NULL && r.exclusiveOwner != vi) || t.othersHoldShared(*s, vi))
        return VI_ERROR_RSRC_LOCKED;
    r.exclusiveOwner = vi;
    ++s->exclusiveLocks;
    return VI_SUCCESS;
}

// A shared lock under requested (a key another session gave out), or under
// a new key when requested is empty; key receives the key in force.
ViStatus takeShared(Tables &t, ViSession vi, const std::string &requested, std::string &key)
{
    const std::shared_ptr<Session> s = t.session(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    layer::Resource &r = *s->resource;
    if (r.exclusiveOwner != VI_NULL && r.exclusiveOwner != vi)
        return VI_ERROR_RSRC_LOCKED;
    if (s->sharedLocks > 0) {
        if (!requested.empty() && requested != r.sharedKey)
            return VI_ERROR_INV_ACCESS_KEY;
    } else if (!r.sharedKey.empty() && requested != r.sharedKey) {
        return VI_ERROR_RSRC_LOCKED;
    } else if (r.sharedKey.empty()) {
        r.sharedKey = requested.empty() ? "tarvo-shared-" + std::to_string(t.nextSharedKey++) : requested;
    }
    ++s->sharedLocks;
    key = r.sharedKey;
    return VI_SUCCESS;
}

bool validKey(const std::string &key)
{
    return key.size() < VI_FIND_BUFLEN &&
        std::all_of(key.begin(), key.end(), [](char c) { return std::isgraph(static_cast<unsigned char>(c)); });
}

template <typename T> ViStatus put(void *value, T v)
{
    *static_cast<T *>(value) = v;
    return VI_SUCCESS;
}

ViStatus putText(void *value, const std::string &text)
{
    copyText(text, static_cast<ViChar *>(value));
    return VI_SUCCESS;
}

// Attributes every session has, whatever the instrument; VI_ERROR_NSUP_ATTR
// for the others.
ViStatus sessionAttribute(const Session &s, ViSession vi, ViAttr attr, void *value)
{
    const std::optional<ResourceName> &name = s.parsed;
    switch (attr) {
    case VI_ATTR_TMO_VALUE: return put<ViUInt32>(value, s.timeout);
    case VI_ATTR_TERMCHAR: return put<ViUInt8>(value, static_cast<ViUInt8>(s.termChar));
    case VI_ATTR_TERMCHAR_EN: return put<ViBoolean>(value, s.termCharEnabled ? VI_TRUE : VI_FALSE);
    case VI_ATTR_SEND_END_EN: return put<ViBoolean>(value, s.sendEnd ? VI_TRUE : VI_FALSE);
    case VI_ATTR_SUPPRESS_END_EN: return put<ViBoolean>(value, s.suppressEnd ? VI_TRUE : VI_FALSE);
    case VI_ATTR_SRC_INCREMENT: return put<ViInt32>(value, s.sourceIncrement);
    case VI_ATTR_DEST_INCREMENT: return put<ViInt32>(value, s.destinationIncrement);
    case VI_ATTR_RSRC_NAME: return putText(value, s.resourceName);
    case VI_ATTR_RSRC_CLASS: return putText(value, name ? name->resourceClass : "INSTR");
    case VI_ATTR_RSRC_MANF_NAME: return putText(value, kImplementer);
    case VI_ATTR_RSRC_IMPL_VERSION: return put<ViVersion>(value, kImplementationVersion);
    case VI_ATTR_RSRC_SPEC_VERSION: return put<ViVersion>(value, kSpecVersion);
    case VI_ATTR_RSRC_MANF_ID: return put<ViUInt16>(value, kImplementerId);
    case VI_ATTR_USER_DATA_64: return put<ViUInt64>(value, s.userData);
    case VI_ATTR_USER_DATA_32: return put<ViUInt32>(value, static_cast<ViUInt32>(s.userData));
    case VI_ATTR_MAX_QUEUE_LENGTH: return put<ViUInt32>(value, s.maxQueueLength);
    case VI_ATTR_RM_SESSION: return put<ViSession>(value, s.rm);
    case VI_ATTR_RSRC_LOCK_STATE: {
        const layer::Resource &r = *s.resource;
        const ViAccessMode mode = r.exclusiveOwner != VI_NULL ? VI_EXCLUSIVE_LOCK
            : r.sharedKey.empty()                             ? VI_NO_LOCK
                                                              : VI_SHARED_LOCK;
        return put<ViAccessMode>(value, mode);
    }
    default: break;
    }
    (void)vi;
    if (!name)
        return VI_ERROR_NSUP_ATTR;
    switch (attr) {
    case VI_ATTR_INTF_NUM: return put<ViUInt16>(value, name->board);
    case VI_ATTR_INTF_TYPE: return put<ViUInt16>(value, name->interfaceType);
    case VI_ATTR_INTF_INST_NAME:
        return putText(value,
                       interfaceWord(name->interfaceType) + std::to_string(name->board) + " (" + kImplementer + ")");
    default: break;
    }
    const std::vector<std::string> &a = name->address;
    if (name->interfaceType == VI_INTF_GPIB && name->resourceClass == "INSTR") {
        if (attr == VI_ATTR_GPIB_PRIMARY_ADDR)
            return put<ViUInt16>(value, static_cast<ViUInt16>(std::stoul(a[0])));
        if (attr == VI_ATTR_GPIB_SECONDARY_ADDR)
            return put<ViUInt16>(value, a.size() > 1 ? static_cast<ViUInt16>(std::stoul(a[1])) : VI_NO_SEC_ADDR);
    }
    if (name->interfaceType == VI_INTF_USB) {
        switch (attr) {
        case VI_ATTR_MANF_ID: return put<ViUInt16>(value, static_cast<ViUInt16>(std::stoul(a[0], nullptr, 16)));
        case VI_ATTR_MODEL_CODE: return put<ViUInt16>(value, static_cast<ViUInt16>(std::stoul(a[1], nullptr, 16)));
        case VI_ATTR_USB_SERIAL_NUM: return putText(value, a[2]);
        case VI_ATTR_USB_INTFC_NUM:
            return put<ViInt16>(value, static_cast<ViInt16>(a.size() > 3 ? std::stoi(a[3]) : 0));
        default: break;
        }
    }
    if (name->interfaceType == VI_INTF_TCPIP && name->resourceClass == "INSTR" && attr == VI_ATTR_TCPIP_DEVICE_NAME)
        return putText(value, a[1]);
    return VI_ERROR_NSUP_ATTR;
}

// Attributes read by the instrument first and kept by the session otherwise:
// what the instrument does not know may still follow from its name.
ViStatus readAttribute(const Session &s, ViSession vi, ViAttr attr, void *value)
{
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
    case VI_ATTR_TERMCHAR:
    case VI_ATTR_TERMCHAR_EN:
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_RSRC_LOCK_STATE:
    case VI_ATTR_RSRC_SPEC_VERSION:
    case VI_ATTR_RSRC_MANF_ID:
    case VI_ATTR_RSRC_MANF_NAME:
    case VI_ATTR_RSRC_IMPL_VERSION:
    case VI_ATTR_USER_DATA_64:
    case VI_ATTR_USER_DATA_32:
    case VI_ATTR_MAX_QUEUE_LENGTH: return sessionAttribute(s, vi, attr, value);
    default: break;
    }
    const ViStatus own = s.instrument->getAttribute(attr, value);
    if (own != VI_ERROR_NSUP_ATTR)
        return own;
    return sessionAttribute(s, vi, attr, value);
}

ViStatus writeAttribute(Session &s, ViAttr attr, ViAttrState value)
{
    const auto flag = [&](bool &into) {
        if (value != VI_TRUE && value != VI_FALSE)
            return VI_ERROR_NSUP_ATTR_STATE;
        into = value == VI_TRUE;
        return VI_SUCCESS;
    };
    const auto increment = [&](ViInt32 &into) {
        if (value != 0 && value != 1)
            return VI_ERROR_NSUP_ATTR_STATE;
        into = static_cast<ViInt32>(value);
        return VI_SUCCESS;
    };
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        if (value > VI_TMO_INFINITE)
            return VI_ERROR_NSUP_ATTR_STATE;
        s.timeout = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        if (value > 0xFF)
            return VI_ERROR_NSUP_ATTR_STATE;
        s.termChar = static_cast<ViUInt16>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN: return flag(s.termCharEnabled);
    case VI_ATTR_SEND_END_EN: return flag(s.sendEnd);
    case VI_ATTR_SUPPRESS_END_EN: return flag(s.suppressEnd);
    case VI_ATTR_SRC_INCREMENT: return increment(s.sourceIncrement);
    case VI_ATTR_DEST_INCREMENT: return increment(s.destinationIncrement);
    case VI_ATTR_USER_DATA_64: s.userData = value; return VI_SUCCESS;
    case VI_ATTR_USER_DATA_32:
        if (value > 0xFFFFFFFFu)
            return VI_ERROR_NSUP_ATTR_STATE;
        s.userData = value;
        return VI_SUCCESS;
    case VI_ATTR_MAX_QUEUE_LENGTH:
        if (value < 1 || value > 0xFFFFFFFFu)
            return VI_ERROR_NSUP_ATTR_STATE;
        s.maxQueueLength = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_RSRC_SPEC_VERSION:
    case VI_ATTR_RSRC_MANF_ID:
    case VI_ATTR_INTF_INST_NAME:
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_RSRC_MANF_NAME:
    case VI_ATTR_RSRC_IMPL_VERSION:
    case VI_ATTR_RSRC_LOCK_STATE:
    case VI_ATTR_RM_SESSION:
    case VI_ATTR_INTF_NUM:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_MANF_NAME:
    case VI_ATTR_MODEL_NAME:
    case VI_ATTR_MANF_ID:
    case VI_ATTR_MODEL_CODE:
    case VI_ATTR_SLOT:
    case VI_ATTR_VXI_LA:
    case VI_ATTR_MAINFRAME_LA:
    case VI_ATTR_TCPIP_ADDR: return VI_ERROR_ATTR_READONLY;
    default: return VI_ERROR_NSUP_ATTR;
    }
}

// Reads one message, or up to the termination character when the session
// asks for it: the instrument hands it out byte by byte then, so what
// follows the character stays for the next read. The time-out bounds the
// whole read, however many pieces it takes.
ViStatus readMessage(const Session &s, double secondsLeft, char *buffer, ViUInt32 count, ViUInt32 &got)
{
    if (!s.termCharEnabled)
        return s.instrument->read(buffer, count, &got);
    Clock &clock = currentClock();
    const double end = clock.now() + secondsLeft;
    got = 0;
    while (got < count) {
        ViUInt32 one = 0;
        s.instrument->useTimeout(std::max(0.0, end - clock.now()));
        const ViStatus status = s.instrument->read(buffer + got, 1, &one);
        if (status < VI_SUCCESS)
            return status;
        got += one;
        if (status == VI_SUCCESS)
            return VI_SUCCESS; // the END came with this byte
        if (one == 1 && static_cast<unsigned char>(buffer[got - 1]) == s.termChar)
            return VI_SUCCESS_TERM_CHAR;
        if (one == 0)
            break;
    }
    return VI_SUCCESS_MAX_CNT;
}

// No events are ever enabled here, so every one is already off and no queue
// holds anything; the arguments are still checked.
ViStatus eventArguments(ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    if (!t.session(vi))
        return VI_ERROR_INV_OBJECT;
    if (event != VI_ALL_ENABLED_EVENTS && (event & 0x3FFF0000u) != 0x3FFF0000u && (event & 0xBFFF0000u) != 0xBFFF0000u)
        return VI_ERROR_INV_EVENT;
    if (mechanism != VI_ALL_MECH && (mechanism & ~(VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR)) != 0)
        return VI_ERROR_INV_MECH;
    return VI_SUCCESS;
}

} // namespace

void setBackend(Backend *backend)
{
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    t.clear();
    t.installed = backend;
}

void closeAllSessions()
{
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    t.clear();
}

// The calls themselves, under the standard names inside this namespace.
namespace own {

ViStatus viOpenDefaultRM(ViSession *rm)
{
    if (!rm)
        return VI_ERROR_INV_PARAMETER;
    *rm = VI_NULL;
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    Backend *b = t.backend();
    if (!b)
        return VI_ERROR_SYSTEM_ERROR;
    const ViStatus prepared = b->prepare();
    t.dropStaleSessions();
    if (prepared < VI_SUCCESS)
        return prepared;
    const ViObject handle = t.newHandle();
    t.managers[handle] = true;
    *rm = handle;
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, ViChar desc[VI_FIND_BUFLEN])
{
    if (list)
        *list = VI_NULL;
    if (count)
        *count = 0;
    Tables &t = tables();
    Backend *b = nullptr;
    {
        std::lock_guard guard(t.mutex);
        if (!t.managers.count(rm))
            return VI_ERROR_INV_OBJECT;
        b = t.backend();
    }
    if (!expr)
        return VI_ERROR_INV_EXPR;
    const auto pattern = ResourcePattern::compile(expr);
    if (!pattern)
        return VI_ERROR_INV_EXPR;
    if (!b)
        return VI_ERROR_SYSTEM_ERROR;
    std::vector<std::string> found;
    for (const std::string &name : b->resources())
        if (pattern->matches(name))
            found.push_back(name);
    if (found.empty())
        return VI_ERROR_RSRC_NFOUND;
    copyText(found.front(), desc);
    if (count)
        *count = static_cast<ViUInt32>(found.size());
    if (list) {
        std::lock_guard guard(t.mutex);
        if (!t.managers.count(rm))
            return VI_ERROR_INV_OBJECT;
        const ViObject handle = t.newHandle();
        t.findLists[handle] = layer::FindList{rm, std::move(found), 1};
        *list = handle;
    }
    return VI_SUCCESS;
}

ViStatus viFindNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN])
{
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    auto found = t.findLists.find(list);
    if (found == t.findLists.end())
        return VI_ERROR_INV_OBJECT;
    layer::FindList &f = found->second;
    if (f.next >= f.names.size())
        return VI_ERROR_RSRC_NFOUND;
    copyText(f.names[f.next++], desc);
    return VI_SUCCESS;
}

ViStatus viParseRsrcEx(ViSession rm, ViConstRsrc name, ViUInt16 *interfaceType, ViUInt16 *interfaceNumber,
                       ViChar resourceClass[VI_FIND_BUFLEN], ViChar expandedName[VI_FIND_BUFLEN],
                       ViChar alias[VI_FIND_BUFLEN])
{
    Tables &t = tables();
    Backend *b = nullptr;
    {
        std::lock_guard guard(t.mutex);
        if (!t.managers.count(rm))
            return VI_ERROR_INV_OBJECT;
        b = t.backend();
    }
    const auto parsed = name ? ResourceName::parse(name) : std::nullopt;
    // No alias is configured here: a word that could be one names nothing.
    if (!parsed)
        return name && isAlias(name) ? VI_ERROR_RSRC_NFOUND : VI_ERROR_INV_RSRC_NAME;
    if (interfaceType)
        *interfaceType = parsed->interfaceType;
    if (interfaceNumber)
        *interfaceNumber = parsed->board;
    copyText(parsed->resourceClass, resourceClass);
    const auto listed = b ? listedName(*b, *parsed) : std::nullopt;
    copyText(listed.value_or(parsed->canonical()), expandedName);
    copyText("", alias);
    return VI_SUCCESS;
}

ViStatus viParseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *interfaceType, ViUInt16 *interfaceNumber)
{
    return viParseRsrcEx(rm, name, interfaceType, interfaceNumber, nullptr, nullptr, nullptr);
}

ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession *vi)
{
    if (!vi)
        return VI_ERROR_INV_PARAMETER;
    *vi = VI_NULL;
    InterruptionScope scope;
    Tables &t = tables();
    ViObject handle = VI_NULL;
    {
        std::lock_guard guard(t.mutex);
        if (!t.managers.count(rm))
            return VI_ERROR_INV_OBJECT;
        if ((mode & ~(VI_EXCLUSIVE_LOCK | kLoadConfig)) != 0)
            return VI_ERROR_INV_ACC_MODE;
        const auto parsed = name ? ResourceName::parse(name) : std::nullopt;
        Backend *b = t.backend();
        if (!b)
            return parsed ? VI_ERROR_SYSTEM_ERROR : VI_ERROR_INV_RSRC_NAME;
        // A backend may list a name outside what VISA's grammar allows; it
        // is still found by that very name.
        const auto listed = parsed ? listedName(*b, *parsed) : literallyListed(*b, name);
        if (!parsed && !listed)
            return name && isAlias(name) ? VI_ERROR_RSRC_NFOUND : VI_ERROR_INV_RSRC_NAME;
        if (!listed)
            return VI_ERROR_RSRC_NFOUND;
        std::shared_ptr<Instrument> instrument;
        const ViStatus opened = b->open(*listed, instrument);
        if (opened < VI_SUCCESS)
            return opened;
        if (!instrument)
            return VI_ERROR_RSRC_NFOUND;
        auto session = std::make_shared<Session>();
        session->rm = rm;
        session->instrument = instrument;
        session->resourceName = *listed;
        session->parsed = parsed;
        session->generation = b->generation();
        std::shared_ptr<layer::Resource> &resource = t.resources[parsed ? parsed->key() : asciiLower(*listed)];
        if (!resource)
            resource = std::make_shared<layer::Resource>();
        session->resource = resource;
        handle = t.newHandle();
        t.sessions.emplace(handle, std::move(session));
    }
    if (mode & VI_EXCLUSIVE_LOCK) {
        const ViStatus locked = acquireWithin(timeout, [&] { return takeExclusive(t, handle); });
        if (locked < VI_SUCCESS) {
            std::lock_guard guard(t.mutex);
            t.dropSession(handle);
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
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    if (t.findLists.erase(obj))
        return VI_SUCCESS;
    if (t.sessions.count(obj)) {
        t.dropSession(obj);
        return VI_SUCCESS;
    }
    if (t.managers.erase(obj)) {
        std::vector<ViObject> owned;
        for (const auto &[handle, session] : t.sessions)
            if (session->rm == obj)
                owned.push_back(handle);
        for (ViObject handle : owned)
            t.dropSession(handle);
        std::erase_if(t.findLists, [obj](const auto &entry) { return entry.second.rm == obj; });
        return VI_SUCCESS;
    }
    return VI_ERROR_INV_OBJECT;
}

ViStatus viGetAttribute(ViObject obj, ViAttr attr, void *value)
{
    Session s;
    {
        Tables &t = tables();
        std::lock_guard guard(t.mutex);
        const std::shared_ptr<Session> found = t.session(obj);
        if (!found) {
            if (!t.managers.count(obj) && !t.findLists.count(obj))
                return VI_ERROR_INV_OBJECT;
            if (!value)
                return VI_ERROR_INV_PARAMETER;
            if (t.managers.count(obj) && attr == VI_ATTR_RSRC_MANF_NAME)
                return putText(value, kImplementer);
            if (t.managers.count(obj) && attr == VI_ATTR_RSRC_IMPL_VERSION)
                return put<ViVersion>(value, kImplementationVersion);
            if (t.managers.count(obj) && attr == VI_ATTR_RSRC_SPEC_VERSION)
                return put<ViVersion>(value, kSpecVersion);
            if (t.managers.count(obj) && attr == VI_ATTR_RSRC_MANF_ID)
                return put<ViUInt16>(value, kImplementerId);
            return VI_ERROR_NSUP_ATTR;
        }
        if (!value)
            return VI_ERROR_INV_PARAMETER;
        if (attr == VI_ATTR_RSRC_LOCK_STATE)
            return sessionAttribute(*found, obj, attr, value);
        s = *found;
    }
    return readAttribute(s, obj, attr, value);
}

ViStatus viSetAttribute(ViObject obj, ViAttr attr, ViAttrState value)
{
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    const std::shared_ptr<Session> s = t.session(obj);
    if (!s)
        return (t.managers.count(obj) || t.findLists.count(obj)) ? VI_ERROR_NSUP_ATTR : VI_ERROR_INV_OBJECT;
    return writeAttribute(*s, attr, value);
}

ViStatus viLock(ViSession vi, ViAccessMode mode, ViUInt32 timeout, const char *requestedKey,
                ViChar accessKey[VI_FIND_BUFLEN])
{
    InterruptionScope scope;
    Tables &t = tables();
    {
        std::lock_guard guard(t.mutex);
        if (!t.session(vi))
            return VI_ERROR_INV_OBJECT;
    }
    if (mode == VI_EXCLUSIVE_LOCK) {
        const ViStatus status = acquireWithin(timeout, [&] { return takeExclusive(t, vi); });
        if (status == VI_SUCCESS && accessKey)
            accessKey[0] = '\0';
        return status;
    }
    if (mode != VI_SHARED_LOCK)
        return VI_ERROR_INV_LOCK_TYPE;
    const std::string requested = requestedKey ? requestedKey : "";
    if (!validKey(requested))
        return VI_ERROR_INV_ACCESS_KEY;
    std::string key;
    const ViStatus status = acquireWithin(timeout, [&] { return takeShared(t, vi, requested, key); });
    if (status == VI_SUCCESS)
        copyText(key, accessKey);
    return status;
}

ViStatus viUnlock(ViSession vi)
{
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    const std::shared_ptr<Session> s = t.session(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (s->exclusiveLocks > 0) {
        if (--s->exclusiveLocks == 0)
            s->resource->exclusiveOwner = VI_NULL;
        return VI_SUCCESS;
    }
    if (s->sharedLocks > 0) {
        if (--s->sharedLocks == 0 && !t.othersHoldShared(*s, vi))
            s->resource->sharedKey.clear();
        return VI_SUCCESS;
    }
    return VI_ERROR_SESN_NLOCKED;
}

ViStatus viWrite(ViSession vi, const void *buf, ViUInt32 count, ViUInt32 *written)
{
    if (written)
        *written = 0;
    InterruptionScope scope;
    const ViStatus arguments = (!buf && count > 0) ? VI_ERROR_INV_PARAMETER : VI_SUCCESS;
    return layer::onInstrument(vi, arguments, [&](const Session &s) {
        ViUInt32 done = 0;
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
    InterruptionScope scope;
    const ViStatus arguments = (!buf || count == 0) ? VI_ERROR_INV_PARAMETER : VI_SUCCESS;
    return layer::onInstrument(vi, arguments, [&](const Session &s, double secondsLeft) {
        ViUInt32 got = 0;
        const ViStatus status = readMessage(s, secondsLeft, static_cast<char *>(buf), count, got);
        if (read)
            *read = got;
        return status;
    });
}

ViStatus viClear(ViSession vi)
{
    InterruptionScope scope;
    return layer::onInstrument(vi, VI_SUCCESS, [](const Session &s) { return s.instrument->clear(); });
}

ViStatus viReadSTB(ViSession vi, ViUInt16 *status)
{
    InterruptionScope scope;
    return layer::onInstrument(vi, status ? VI_SUCCESS : VI_ERROR_INV_PARAMETER,
                               [&](const Session &s) { return s.instrument->readStatusByte(status); });
}

ViStatus notOffered(ViObject vi)
{
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    const bool known = t.session(vi) || t.managers.count(vi) || t.findLists.count(vi);
    return known ? VI_ERROR_NSUP_OPER : VI_ERROR_INV_OBJECT;
}

ViStatus viFlush(ViSession vi, ViUInt16 mask)
{
    Tables &t = tables();
    std::lock_guard guard(t.mutex);
    if (!t.session(vi))
        return VI_ERROR_INV_OBJECT;
    return mask == 0 ? VI_ERROR_INV_MASK : VI_SUCCESS;
}

ViStatus viDisableEvent(ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    const ViStatus checked = eventArguments(vi, event, mechanism);
    return checked == VI_SUCCESS ? VI_SUCCESS_EVENT_DIS : checked;
}

ViStatus viDiscardEvents(ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    const ViStatus checked = eventArguments(vi, event, mechanism);
    return checked == VI_SUCCESS ? VI_SUCCESS_QUEUE_EMPTY : checked;
}

ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    const ViStatus arguments = !value ? VI_ERROR_INV_PARAMETER
        : space != VI_A16_SPACE       ? VI_ERROR_INV_SPACE
                                      : VI_SUCCESS;
    return layer::onInstrument(vi, arguments,
                               [&](const Session &s) { return s.instrument->in16(space, offset, value); });
}

ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    const ViStatus arguments = space != VI_A16_SPACE ? VI_ERROR_INV_SPACE : VI_SUCCESS;
    return layer::onInstrument(vi, arguments,
                               [&](const Session &s) { return s.instrument->out16(space, offset, value); });
}

ViStatus viStatusDesc(ViObject, ViStatus status, ViChar desc[VI_FIND_BUFLEN])
{
    if (!desc)
        return VI_ERROR_INV_PARAMETER;
    static const std::map<ViStatus, const char *> names = {
        {VI_SUCCESS, "VI_SUCCESS: operation completed successfully"},
        {VI_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR: the termination character was read"},
        {VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT: as many bytes read as asked for"},
        {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR: unknown system error"},
        {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT: invalid session or object reference"},
        {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED: resource locked by another session"},
        {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR: invalid search expression"},
        {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND: resource not found"},
        {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME: invalid resource name"},
        {VI_ERROR_TMO, "VI_ERROR_TMO: time-out expired"},
        {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR: attribute not supported"},
        {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE: attribute value not supported"},
        {VI_ERROR_ATTR_READONLY, "VI_ERROR_ATTR_READONLY: attribute is read-only"},
        {VI_ERROR_INV_ACCESS_KEY, "VI_ERROR_INV_ACCESS_KEY: invalid access key"},
        {VI_ERROR_ABORT, "VI_ERROR_ABORT: the operation was interrupted"},
        {VI_ERROR_INV_SPACE, "VI_ERROR_INV_SPACE: invalid address space"},
        {VI_ERROR_INV_OFFSET, "VI_ERROR_INV_OFFSET: invalid offset"},
        {VI_ERROR_NSUP_ALIGN_OFFSET, "VI_ERROR_NSUP_ALIGN_OFFSET: offset not aligned for the access width"},
        {VI_ERROR_NSUP_WIDTH, "VI_ERROR_NSUP_WIDTH: access width not supported"},
        {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER: operation not supported"},
        {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER: invalid parameter"},
    };
    // A standard status we never return still has its name; only a value
    // no VISA defines is unknown, and says so with its number.
    const auto found = names.find(status);
    if (found != names.end())
        std::snprintf(desc, VI_FIND_BUFLEN, "%s", found->second);
    else if (const char *name = statusName(status))
        std::snprintf(desc, VI_FIND_BUFLEN, "%s", name);
    else
        std::snprintf(desc, VI_FIND_BUFLEN, "Unknown status 0x%08X", static_cast<unsigned>(status));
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
