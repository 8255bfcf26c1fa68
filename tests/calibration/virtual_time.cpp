#include "tests/calibration/virtual_time.h"

#include "platform/core/clock.h"

namespace calibtest {

namespace {
tarvo::VirtualClock clock;
}

void installVirtualClock()
{
    clock.clear();
    tarvo::setClock(&clock);
}

std::vector<double> waits() { return clock.waits(); }
double totalWaited() { return clock.totalWaited(); }

} // namespace calibtest
