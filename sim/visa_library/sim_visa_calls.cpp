// The simulator as a VISA library: the exported calls go straight to our
// session layer over the simulated bench. Like a vendor's VISA reading its
// configuration, it takes its bench from TARVO_BENCH and TARVO_STATE_DIR,
// once, when it is first used; without a bench named there it uses the
// default bench that sits with the library (beside it in the build tree,
// in share/tarvo when installed), as the program that loads it may live
// anywhere.
#include "platform/core/environment.h"
#include "platform/visa/default_backend.h"
#include "platform/visa/visa_calls.h"
#include "sim/instruments/bench_control.h"

#include <dlfcn.h>
#include <sys/stat.h>

extern "C" tv::visa::Backend *tarvo_visa_backend();

namespace tv::visa {

namespace {

std::string benchBesideLibrary()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&benchBesideLibrary), &info) || !info.dli_fname)
        return {};
    const std::string library = info.dli_fname;
    const auto slash = library.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string folder = library.substr(0, slash);
    for (const char *relative : {"/benches/default.yaml", "/" TARVO_INSTALLED_BENCH}) {
        struct stat found {};
        std::string path = folder + relative;
        if (::stat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode))
            return path;
    }
    return {};
}

} // namespace

Backend *defaultBackend()
{
    static Backend *backend = [] {
        std::string bench = environment("TARVO_BENCH").value_or("");
        if (bench.empty())
            bench = benchBesideLibrary();
        sim::useBench(bench, environment("TARVO_STATE_DIR").value_or(""));
        return tarvo_visa_backend();
    }();
    return backend;
}

const VisaCalls &activeCalls() { return layerCalls(); }

} // namespace tv::visa
