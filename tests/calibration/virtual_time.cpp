#include "tests/calibration/virtual_time.h"

#include "platform/core/clock.h"

namespace calibtest {

namespace {
tv::VirtualClock clock;
}

void installVirtualClock()
{
    clock.clear();
    tv::setClock(&clock);
}

std::vector<double> waits() { return clock.waits(); }
double totalWaited() { return clock.totalWaited(); }

} // namespace calibtest
