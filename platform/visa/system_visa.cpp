#include "platform/visa/system_visa.h"

#include <dlfcn.h>

namespace tv::visa {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDeepBind = 0; // the sanitizer run-time refuses RTLD_DEEPBIND
#else
// A vendor library that calls its own viXxx must reach its own, not ours.
constexpr int kDeepBind = RTLD_DEEPBIND;
#endif

template <typename Function> bool resolve(void *library, const char *name, Function &into, std::string &missing)
{
    into = reinterpret_cast<Function>(dlsym(library, name));
    if (!into && missing.empty())
        missing = name;
    return into != nullptr;
}

} // namespace

bool loadSystemVisa(const std::string &library, VisaCalls &calls, std::string &message)
{
    dlerror();
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | kDeepBind);
    if (!handle) {
        const char *why = dlerror();
        message = "VISA library \"" + library + "\" not loaded: " + (why ? why : "unknown error");
        return false;
    }
    VisaCalls found{};
    std::string missing;
    resolve(handle, "viOpenDefaultRM", found.openDefaultRM, missing);
    resolve(handle, "viFindRsrc", found.findRsrc, missing);
    resolve(handle, "viFindNext", found.findNext, missing);
    resolve(handle, "viOpen", found.open, missing);
    resolve(handle, "viClose", found.close, missing);
    resolve(handle, "viGetAttribute", found.getAttribute, missing);
    resolve(handle, "viSetAttribute", found.setAttribute, missing);
    resolve(handle, "viLock", found.lock, missing);
    resolve(handle, "viUnlock", found.unlock, missing);
    resolve(handle, "viWrite", found.write, missing);
    resolve(handle, "viRead", found.read, missing);
    resolve(handle, "viIn16", found.in16, missing);
    resolve(handle, "viOut16", found.out16, missing);
    resolve(handle, "viStatusDesc", found.statusDesc, missing);
    if (!missing.empty()) {
        message = "VISA library \"" + library + "\" has no entry point " + missing;
        dlclose(handle);
        return false;
    }
    message.clear();
    std::string noClear;
    if (!resolve(handle, "viClear", found.clear, noClear)) {
        found.clear = [](ViSession) { return VI_ERROR_NSUP_OPER; };
        message =
            "VISA library \"" + library + "\" has no entry point viClear; a meter that answers late is not cleared";
    }
    calls = found;
    return true;
}

} // namespace tv::visa
