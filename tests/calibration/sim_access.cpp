#include "tests/calibration/sim_access.h"

#include "sim/bench/bench_control.h"

namespace calibtest {

void restartBench() { tv::sim::resetBench(); }

std::uint16_t eepromWord(const std::string &resource, unsigned address)
{
    return tv::sim::peekEeprom(resource, address).value_or(0xDEAD);
}

} // namespace calibtest
