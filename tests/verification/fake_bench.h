// What the verification sheet talks to besides the UI, faked so that a test
// sees every driver call, every reading and every wait in the order made:
// the source driver, the multimeter layer and the shell's state.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct Bench {
    // "config 3 10 1 1", "switch 0 0", "meter 5", "range 1", "read", "wait 0.05"
    std::vector<std::string> calls;
    // Call number (1-based, per kind: "config", "switch", "read", "range") that fails.
    std::map<std::string, int> failAt;
    std::map<std::string, int> count;

    bool meterOpen = true;
    int on = 0;
    double setValue[17] = {};
    // What the multimeter reads on a channel for its set value (V or mA).
    std::function<double(int channel, double set)> output = [](int, double set) { return set; };
    // Runs inside each reading, where an operator's press would land mid-step.
    std::function<void(int reading)> duringReading;

    bool fails(const std::string &kind);
    int calls_of(const std::string &prefix) const;
};

Bench &bench();
void resetBench();
// Every wait of the program goes into the call list and takes no time.
void installRecordingClock();
void restoreClock();

} // namespace fake
