// The VISA calls of interfaces/visa.h as one table, so that the calls the
// program and the drivers make can be answered by our own session layer or
// forwarded to a system VISA library, chosen once at start.
#pragma once

#include "interfaces/visa.h"

namespace tv::visa {

struct VisaCalls {
    decltype(&::viOpenDefaultRM) openDefaultRM;
    decltype(&::viFindRsrc) findRsrc;
    decltype(&::viFindNext) findNext;
    decltype(&::viOpen) open;
    decltype(&::viClose) close;
    decltype(&::viGetAttribute) getAttribute;
    decltype(&::viSetAttribute) setAttribute;
    decltype(&::viLock) lock;
    decltype(&::viUnlock) unlock;
    decltype(&::viQueryf) queryf;
    decltype(&::viWrite) write;
    decltype(&::viRead) read;
    decltype(&::viIn16) in16;
    decltype(&::viOut16) out16;
    decltype(&::viStatusDesc) statusDesc;
};

// Our own layer: sessions over a Backend (visa_layer.cpp).
const VisaCalls &layerCalls();

// The table the exported viXxx functions of this library forward to.
const VisaCalls &activeCalls();

} // namespace tv::visa
