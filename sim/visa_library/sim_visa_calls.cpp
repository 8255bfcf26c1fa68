// The simulator as a VISA library: the exported calls go straight to our
// session layer over the simulated bench. Like a vendor's VISA reading its
// configuration, it takes its bench from TARVO_BENCH and TARVO_STATE_DIR,
// once, when it is first used.
#include "platform/core/environment.h"
#include "platform/visa/default_backend.h"
#include "platform/visa/visa_calls.h"
#include "sim/instruments/bench_control.h"

extern "C" tv::visa::Backend *tarvo_visa_backend();

namespace tv::visa {

Backend *defaultBackend()
{
    static Backend *backend = [] {
        sim::useBench(environment("TARVO_BENCH").value_or(""), environment("TARVO_STATE_DIR").value_or(""));
        return tarvo_visa_backend();
    }();
    return backend;
}

const VisaCalls &activeCalls() { return layerCalls(); }

} // namespace tv::visa
