// A simulated multimeter: DC voltage, DC current and four-wire resistance,
// ranges, integration time, triggering and a small text command set.
// Its readings come from the source module's physics with the meter's own
// input as the load, plus the meter's noise and resolution.
//
// Commands (one reply each: the answer, "OK" or "ERR <n>"):
//   *IDN?  *RST  CONF <f>  RANG <f> <value>|AUTO  NPLC [<f>] <n>
//   TRIG:COUN <n>  TRIG:DEL <seconds>|AUTO  TRIG:SOUR <n> (0 = immediate)
//   INIT  FETC? [<timeout s>|INF]  READ? [<timeout s>|INF]  MEAS? <f> [<timeout s>|INF]
// with <f> one of VOLT, CURR, FRES. Readings are comma-separated; a reading
// beyond 120 % of its range is +9.9E+37 (overload).
// Errors: 1 unknown command, 2 value out of limits, 3 no measurement
// started, 4 time-out, 5 no multimeter at that mezzanine position.
#pragma once

#include "sim/instruments/bench_config.h"
#include "sim/instruments/random.h"

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tv::sim {

class TarvoModule;

class Multimeter {
public:
    static constexpr double kOverload = 9.9e37;
    static constexpr double kOverRange = 1.2;
    static constexpr double kNoTriggerTimeout = 10.0; // seconds

    Multimeter(const MeterConfig &config, std::string idn, std::shared_ptr<TarvoModule> source);

    std::string handle(const std::string &command);
    // When the replies handed out since the last call are there, on the
    // clock: a reply with readings waits for the measurement, a time-out
    // reply for the meter's own time-out; -infinity when none had to wait.
    // A reply that never comes (an endless wait for a trigger) is +infinity.
    double takeReplyReadyAt();
    // The reply with the latest readings was read in full, or was lost
    // unread (a device clear, a new message): lost readings stay in the
    // meter's memory for the next fetch.
    void replyRead() { handedOut_ = false; }
    void replyLost();

    // The settings as the meter holds them, for the languages that can
    // query them; functions 0 VOLT, 1 CURR, 2 FRES.
    struct Settings {
        int function = 0;
        std::array<double, 3> range{};
        std::array<bool, 3> autoRange{};
        std::array<double, 3> nplc{};
        int triggerCount = 1;
        double triggerDelay = 0.0;
        bool autoDelay = true;
        int triggerSource = 0;
    };
    Settings settings() const
    {
        return {function_, range_, autoRange_, nplc_, triggerCount_, triggerDelay_, autoDelay_, triggerSource_};
    }
    // The ranges of a function, smallest first.
    static const std::vector<double> &ranges(int function);

private:
    enum Function { Volt, Curr, Fres, FunctionCount };

    void reset();
    void arm();
    std::string fetch(double timeout, bool endless);
    double takeReading();
    double rangeFor(double truth) const;

    MeterConfig config_;
    std::string idn_;
    std::shared_ptr<TarvoModule> source_;
    Random noise_;

    Function function_ = Volt;
    std::array<double, FunctionCount> range_{};
    std::array<bool, FunctionCount> autoRange_{};
    std::array<double, FunctionCount> nplc_{};
    int triggerCount_ = 1;
    double triggerDelay_ = 0.0;
    bool autoDelay_ = true;
    int triggerSource_ = 0;

    bool armed_ = false;
    bool handedOut_ = false; // the readings are in a reply not read yet
    double armedAt_ = 0.0;
    double readyAt_ = 0.0; // the end of the latest measurement
    double replyAt_ = -std::numeric_limits<double>::infinity();
    std::vector<double> readings_;
};

} // namespace tv::sim
