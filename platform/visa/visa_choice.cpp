#include "platform/visa/visa_choice.h"

#include "platform/visa/backend.h"
#include "platform/visa/default_backend.h"
#include "platform/visa/system_visa.h"

namespace tv::visa {

namespace {

// Every call fails: no VISA could be had, so no instrument is found.
const VisaCalls &unavailableCalls()
{
    static const VisaCalls calls{
        [](ViSession *rm) {
            if (rm)
                *rm = VI_NULL;
            return VI_ERROR_SYSTEM_ERROR;
        },
        [](ViSession, const char *, ViFindList *, ViUInt32 *, ViChar *) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViFindList, ViChar *) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViSession *vi) {
            if (vi)
                *vi = VI_NULL;
            return VI_ERROR_SYSTEM_ERROR;
        },
        [](ViObject) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViSession) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViObject, ViAttr, void *) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViObject, ViAttr, ViAttrState) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViSession, ViAccessMode, ViUInt32, const char *, ViChar *) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViSession) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViSession, const void *, ViUInt32, ViUInt32 *) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViSession, void *, ViUInt32, ViUInt32 *) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViSession, ViUInt16, ViBusAddress, ViUInt16 *) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViSession, ViUInt16, ViBusAddress, ViUInt16) { return VI_ERROR_SYSTEM_ERROR; },
        [](ViObject obj, ViStatus status, ViChar *desc) { return layerCalls().statusDesc(obj, status, desc); },
    };
    return calls;
}

const VisaCalls *chosen = nullptr;

} // namespace

const VisaCalls &activeCalls() { return chosen ? *chosen : layerCalls(); }

const std::vector<std::string> &systemVisaNames()
{
    static const std::vector<std::string> names = {"libvisa.so", "libvisa.so.0", "libiovisa.so", "librsvisa.so"};
    return names;
}

void useSimulatedBench(const std::string &benchFile, const std::string &stateDir)
{
    chosen = &layerCalls();
    if (Backend *backend = defaultBackend())
        backend->useBench(benchFile, stateDir);
}

bool useSystemVisa(const std::string &library, std::string &message)
{
    static VisaCalls system{};
    chosen = &unavailableCalls();
    if (!library.empty()) {
        if (!loadSystemVisa(library, system, message))
            return false;
        chosen = &system;
        return true;
    }
    std::string tried;
    for (const std::string &name : systemVisaNames()) {
        std::string why;
        if (loadSystemVisa(name, system, why)) {
            chosen = &system;
            message = why;
            return true;
        }
        tried += (tried.empty() ? "" : "; ") + why;
    }
    message = "no system VISA library: " + tried;
    return false;
}

} // namespace tv::visa
