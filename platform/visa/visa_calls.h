// The VISA calls of interfaces/visa.h as one table, so that the calls the
// program and the drivers make can be answered by our own session layer or
// forwarded to a system VISA library, chosen once at start. viQueryf is not
// in it: our subset of it is built on viWrite and viRead (visa_exports.cpp),
// so a library's own formatted I/O never writes into our buffers.
#pragma once

#include "interfaces/visa.h"

namespace tv::visa {

struct VisaCalls {
    decltype(&::viOpenDefaultRM) openDefaultRM;
    decltype(&::viFindRsrc) findRsrc;
    decltype(&::viFindNext) findNext;
    decltype(&::viOpen) open;
    decltype(&::viClose) close;
    decltype(&::viClear) clear;
    decltype(&::viGetAttribute) getAttribute;
    decltype(&::viSetAttribute) setAttribute;
    decltype(&::viLock) lock;
    decltype(&::viUnlock) unlock;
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
