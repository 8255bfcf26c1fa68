// The one virtual clock of a calibration test program: a test starts it afresh
// and reads back the waits the sheet asked for.
#pragma once

#include <vector>

#include "platform/core/clock.h"

namespace calibtest {

inline tv::VirtualClock &virtualClock()
{
    static tv::VirtualClock clock;
    return clock;
}

inline void installVirtualClock()
{
    virtualClock().clear();
    tv::setClock(&virtualClock());
}

inline std::vector<double> waits() { return virtualClock().waits(); }
inline double totalWaited() { return virtualClock().totalWaited(); }

} // namespace calibtest
