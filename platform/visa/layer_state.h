// The session layer's own state, shared by its files: resource manager
// sessions, instrument sessions, find lists and the locks of each resource.
//
// One mutex guards these tables and is held only while they are looked at;
// an instrument call runs under its resource's own I/O mutex instead, so a
// meter's reading that waits for seconds holds up nothing but other calls to
// that meter.
#pragma once

#include "interfaces/visa.h"
#include "platform/core/clock.h"
#include "platform/core/interruption.h"
#include "platform/visa/backend.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/visa_extras.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace tv::visa::layer {

// What every session to one resource shares.
struct Resource {
    std::mutex io; // one call at a time reaches the instrument
    ViSession exclusiveOwner = VI_NULL;
    std::string sharedKey;
};

struct Session {
    ViSession rm = VI_NULL;
    std::shared_ptr<Instrument> instrument;
    std::shared_ptr<Resource> resource;
    std::string resourceName; // as the backend lists it
    std::optional<ResourceName> parsed;
    unsigned long generation = 0;
    unsigned exclusiveLocks = 0;
    unsigned sharedLocks = 0;
    ViUInt32 timeout = 2000; // milliseconds, VISA's usual default
    ViUInt16 termChar = '\n';
    bool termCharEnabled = false;
    bool sendEnd = true;
    bool suppressEnd = false;
    ViInt32 sourceIncrement = 1;
    ViInt32 destinationIncrement = 1;
    ViUInt64 userData = 0;
    ViUInt32 maxQueueLength = 50;
};

struct FindList {
    ViSession rm;
    std::vector<std::string> names;
    std::size_t next = 0;
};

struct Tables {
    std::mutex mutex;
    Backend *installed = nullptr;
    ViObject nextHandle = 0x100;
    std::map<ViObject, bool> managers;
    std::map<ViObject, std::shared_ptr<Session>> sessions;
    std::map<ViObject, FindList> findLists;
    std::map<std::string, std::shared_ptr<Resource>> resources; // by canonical key
    unsigned nextSharedKey = 1;

    Backend *backend();
    ViObject newHandle() { return nextHandle++; }
    // Forgets a session and gives up the locks it held.
    void dropSession(ViObject handle);
    void dropStaleSessions();
    void clear();
    // The session behind a handle, or nullptr for unknown and stale handles.
    std::shared_ptr<Session> session(ViSession vi);
    // Another session's lock keeps this one out.
    bool lockedByOther(const Session &s, ViSession vi) const;
    bool othersHoldShared(const Session &s, ViSession vi) const;
};

Tables &tables();

// The instrument's time-out for a session's time-out value: VI_TMO_INFINITE
// is a wait with no end, which an interruption of the process still ends.
double timeoutSeconds(ViUInt32 milliseconds);

// The abortive statuses of a wait that did not get what it waited for.
inline ViStatus waitStatus(WaitEnd end) { return end == WaitEnd::Interrupted ? VI_ERROR_ABORT : VI_ERROR_TMO; }

// Runs an instrument call after the checks every one makes, in this order:
// the handle, the call's own arguments (`arguments`, VI_SUCCESS when sound),
// a lock another session holds (again once the resource is had, for a lock
// taken meanwhile); then under the resource's I/O mutex only,
// on a copy of the session's settings taken at the start. The session's
// time-out bounds the whole call, the wait for another session's call to
// the instrument included: the instrument is given what is left of it.
template <typename Act> ViStatus onInstrument(ViSession vi, ViStatus arguments, Act act)
{
    Session s;
    {
        Tables &t = tables();
        std::lock_guard guard(t.mutex);
        const std::shared_ptr<Session> found = t.session(vi);
        if (!found)
            return VI_ERROR_INV_OBJECT;
        if (arguments != VI_SUCCESS)
            return arguments;
        if (t.lockedByOther(*found, vi))
            return VI_ERROR_RSRC_LOCKED;
        s = *found;
    }
    const double limit = timeoutSeconds(s.timeout);
    Clock &clock = currentClock();
    const double start = clock.now();
    std::unique_lock io(s.resource->io, std::try_to_lock);
    if (!io.owns_lock()) {
        const WaitEnd end = waitFor(limit, [&] { return io.try_lock(); });
        if (end != WaitEnd::Done)
            return waitStatus(end);
    }
    // Another session may have locked the resource while this call waited
    // for it: a call that reaches the instrument is one the lock allows.
    {
        Tables &t = tables();
        std::lock_guard guard(t.mutex);
        const std::shared_ptr<Session> found = t.session(vi);
        if (!found)
            return VI_ERROR_INV_OBJECT;
        if (t.lockedByOther(*found, vi))
            return VI_ERROR_RSRC_LOCKED;
    }
    const double left = std::max(0.0, limit - (clock.now() - start));
    s.instrument->useTimeout(left);
    if constexpr (std::is_invocable_v<Act, const Session &, double>)
        return act(s, left);
    else
        return act(s);
}

} // namespace tv::visa::layer
