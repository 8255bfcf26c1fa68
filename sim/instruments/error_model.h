// The hidden truth of one TARVO channel: how far each output path is from
// its nominal law. Only the physics reads it; drivers and the program never do.
#pragma once

#include "sim/instruments/bench_config.h"

#include <array>

namespace tv::sim {

struct PathError {
    double gain = 0.0;         // relative
    double offset = 0.0;       // output units
    double nonlinearity = 0.0; // peak of an S-shaped bow, output units

    // True output for a nominal one on a path of the given full scale.
    double apply(double nominal, double fullScale) const;
};

struct ChannelError {
    PathError current; // mA
    PathError voltage; // V, the direct +-10 V path
    PathError fine;    // V, the attenuated +-3 V path
};

using ModuleErrors = std::array<ChannelError, 16>;

// Seeded errors within bounds that leave calibration room at full scale,
// then explicit values from the bench file on top.
ModuleErrors makeModuleErrors(const ErrorConfig &config);

} // namespace tv::sim
