/*
 * Builds the errors of sixteen channels from a configuration and applies one path's error to a
 * nominal output. makeModuleErrors draws gain, offset and bow for each path from one seeded
 * generator, then lays the configured values over them.
 */
#include "sim/instruments/error_model.h"

#include "sim/instruments/random.h"

#include <cmath>

namespace tv::sim {

double PathError::apply(double nominal, double fullScale) const
{
    const double x = nominal / fullScale;
    // Zero at both ends and at zero, peak |nonlinearity| at x = +-1/sqrt(3).
    const double bow = 2.598076211353316 * (x - x * x * x);
    // At full scale the bow is zero, leaving gain and offset: nominal 10 of 10 with gain 0.002 and
    // offset 0.001 gives 10.021.
    return nominal * (1.0 + gain) + offset + nonlinearity * bow;
}

namespace {

// Gains are drawn positive so that a calibrated channel still reaches full
// scale inside the DAC's code range.
PathError draw(Random &random, double gainLow, double gainHigh, bool gainSigned, double offsetLow, double offsetHigh,
               double nonlinearityPeak, double scale)
{
    PathError e;
    e.gain = random.uniform(gainLow, gainHigh) * (gainSigned ? random.sign() : 1.0) * scale;
    e.offset = random.uniform(offsetLow, offsetHigh) * random.sign() * scale;
    e.nonlinearity = random.uniform(0.0, nonlinearityPeak) * random.sign() * scale;
    return e;
}

void override(PathError &e, const PathErrorConfig &config)
{
    if (config.gain)
        e.gain = *config.gain;
    if (config.offset)
        e.offset = *config.offset;
    if (config.nonlinearity)
        e.nonlinearity = *config.nonlinearity;
}

} // namespace

ModuleErrors makeModuleErrors(const ErrorConfig &config)
{
    ModuleErrors errors;
    // Every path draws from this one sequence, so an added or reordered draw changes the values
    // that follow for the same seed.
    Random random(config.seed);
    for (ChannelError &channel : errors) {
        channel.current = draw(random, 0.003, 0.006, false, 0.002, 0.015, 0.004, config.scale);
        channel.voltage = draw(random, 0.001, 0.004, false, 0.0005, 0.004, 0.0004, config.scale);
        channel.fine = draw(random, 0.0, 0.005, true, 0.0001, 0.0008, 0.00005, config.scale);
    }
    for (const ChannelErrorConfig &given : config.channels) {
        // given.channel must be 1 to 16. Its values replace the drawn ones as they stand, without
        // config.scale.
        ChannelError &channel = errors[given.channel - 1];
        override(channel.current, given.current);
        override(channel.voltage, given.voltage);
        override(channel.fine, given.fine);
    }
    return errors;
}

} // namespace tv::sim
