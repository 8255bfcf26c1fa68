// The boundary between our VISA session layer and the instruments behind it:
// the simulated bench by default. (A system VISA library is not a backend:
// the VISA calls are forwarded to it whole, see visa_choice.h.)
#pragma once

#include "interfaces/visa.h"

#include <memory>
#include <string>
#include <vector>

namespace tv::visa {

// One resource as a session sees it. Several sessions to one resource share
// one Instrument, as they share one device on a real bus.
class Instrument {
public:
    virtual ~Instrument() = default;
    virtual std::string resourceName() const = 0;
    // value points to storage of the attribute's own type (see interfaces/visa.h).
    // It may run while another call to the instrument does: it reads only
    // what does not change.
    virtual ViStatus getAttribute(ViAttr attr, void *value) = 0;
    virtual ViStatus in16(ViUInt16 space, ViBusAddress offset, ViUInt16 *value);
    virtual ViStatus out16(ViUInt16 space, ViBusAddress offset, ViUInt16 value);
    // One complete message per write; a read takes what the last message left.
    // Before each call, what is left of the time-out of the session that
    // makes it (seconds; infinity for none).
    virtual void useTimeout(double seconds) { timeout_ = seconds; }
    virtual ViStatus write(const char *data, ViUInt32 count, ViUInt32 *written);
    virtual ViStatus read(char *buffer, ViUInt32 count, ViUInt32 *got);
    // Device clear: what the instrument holds for a reader is dropped, at
    // once. Unless an instrument clears itself (and so drops a reading still
    // under way too), its pending output is read at once and thrown away,
    // within the call's time-out (VI_ERROR_TMO when it never runs dry); an
    // instrument without messages says VI_ERROR_NSUP_OPER.
    virtual ViStatus clear();
    // The status byte (serial poll) of a message-based instrument.
    virtual ViStatus readStatusByte(ViUInt16 *status);

protected:
    double timeout() const { return timeout_; }

private:
    double timeout_ = 2.0; // VISA's usual default
};

class Backend {
public:
    virtual ~Backend() = default;
    // The bench file ("none": an empty bench; empty: the default one) and the
    // folder of every state file (empty: where the bench file says); the
    // instruments restart on the next call. Backends without benches ignore it.
    virtual void useBench(const std::string &benchFile, const std::string &stateDir)
    {
        (void)benchFile;
        (void)stateDir;
    }
    // Runs at every viOpenDefaultRM: the backend may (re)load its configuration.
    virtual ViStatus prepare() = 0;
    // Changes whenever the instruments were replaced; sessions to older ones go stale.
    virtual unsigned long generation() const = 0;
    // Every resource, in the order a search returns them.
    virtual std::vector<std::string> resources() const = 0;
    // name as the caller wrote it; VI_ERROR_RSRC_NFOUND when there is no such resource.
    virtual ViStatus open(const std::string &name, std::shared_ptr<Instrument> &instrument) = 0;
};

// Routes every later call to backend (not owned); nullptr goes back to the
// default backend, loaded on demand. Either way every open session is closed.
void setBackend(Backend *backend);

// Closes every session, find list and resource manager session of the process.
void closeAllSessions();

} // namespace tv::visa

// What a backend library exports so the VISA layer can load it by name.
extern "C" {
typedef tv::visa::Backend *(*TarvoVisaBackendEntry)();
}
#define TARVO_VISA_BACKEND_ENTRY "tarvo_visa_backend"
