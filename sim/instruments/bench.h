// A bench: the instruments one bench file describes, each reachable by its
// VISA resource name. The multimeters observe the bench's first TARVO module.
#pragma once

#include "sim/instruments/bench_config.h"
#include "sim/instruments/device.h"

#include <memory>
#include <string>
#include <vector>

namespace tv::sim {

class TarvoModule;

class Bench {
public:
    // Throws BenchError (e.g. an unreadable EEPROM state file).
    explicit Bench(const BenchConfig &config);

    // Crate modules first, then GPIB, USB and network instruments, each in file order.
    std::vector<std::string> resources() const;
    // Letter case does not matter; nullptr when there is no such resource.
    std::shared_ptr<Device> find(const std::string &resource) const;
    std::shared_ptr<TarvoModule> module(const std::string &resource) const;

private:
    std::vector<std::shared_ptr<Device>> devices_;
};

} // namespace tv::sim
