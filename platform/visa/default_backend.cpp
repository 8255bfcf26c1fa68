#include "platform/visa/default_backend.h"

#include "platform/core/dynlib.h"

#include <cstdio>
#include <string>

namespace tv::visa {

namespace {

constexpr const char *kSimulatedBench = "libtarvo_sim.so";

Backend *loadBackend()
{
    const std::string name = kSimulatedBench;
    LibraryHandle library = loadLibrary(name);
    if (!library) {
        std::fprintf(stderr, "VISA: backend library \"%s\" not loaded: %s\n", name.c_str(), lastLibraryError().c_str());
        return nullptr;
    }
    auto entry = reinterpret_cast<TarvoVisaBackendEntry>(bindEntry(library, TARVO_VISA_BACKEND_ENTRY));
    Backend *backend = entry ? entry() : nullptr;
    if (!backend) {
        std::fprintf(stderr, "VISA: backend library \"%s\" offers no backend\n", name.c_str());
        freeLibrary(library);
    }
    // A loaded backend stays for the life of the process.
    return backend;
}

} // namespace

Backend *defaultBackend()
{
    static Backend *backend = loadBackend();
    return backend;
}

} // namespace tv::visa
