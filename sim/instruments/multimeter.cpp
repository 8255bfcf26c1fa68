/*
 * Simulates a measuring multimeter and the house commands that set it up. A measurement computes
 * its readings at once in arm(), and the bench clock only decides when they count as finished.
 * fetch() then gives the reply text and notes in replyAt_ when it is there, which
 * takeReplyReadyAt() hands over. Readings are given out once, unless replyLost() makes them
 * available again.
 */
#include "sim/instruments/multimeter.h"

#include "platform/core/clock.h"
#include "platform/core/number_text.h"
#include "sim/instruments/tarvo_module.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace tv::sim {

namespace {

// One row per function number, in ascending order: the searches below take the first range that
// fits.
const std::array<std::vector<double>, 3> kRanges = {{
    {0.1, 1.0, 10.0, 100.0, 1000.0},
    {1e-4, 1e-3, 1e-2, 1e-1, 1.0},
    {1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8},
}};

// Words are upper-cased so that commands match in any letter case; a blank command gives an empty
// list.
std::vector<std::string> words(const std::string &command)
{
    std::vector<std::string> out;
    std::istringstream in(command);
    std::string word;
    while (in >> word) {
        for (char &c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.push_back(word);
    }
    return out;
}

// On failure value keeps what it held before.
bool parseNumber(const std::string &text, double &value)
{
    const std::optional<double> read = readNumber(text);
    if (read)
        value = *read;
    return read.has_value();
}

std::string formatReadings(const std::vector<double> &readings)
{
    std::string reply;
    for (double r : readings) {
        if (!reply.empty())
            reply += ',';
        reply += withSign(scientificText(r, 10));
    }
    return reply;
}

const std::string kOk = "OK";
const std::string kUnknown = "ERR 1";
const std::string kOutOfLimits = "ERR 2";
const std::string kNotStarted = "ERR 3";
const std::string kTimeout = "ERR 4";

} // namespace

const std::vector<double> &Multimeter::ranges(int function) { return kRanges.at(function); }

Multimeter::Multimeter(const MeterConfig &config, std::string idn, std::shared_ptr<TarvoModule> source)
    : config_(config), idn_(std::move(idn)), source_(std::move(source)), noise_(config.seed)
{
    reset();
}

// The noise generator is not seeded again, so *RST does not repeat earlier readings. A measurement
// still waiting to be fetched is dropped.
void Multimeter::reset()
{
    function_ = Volt;
    range_ = {10.0, 1e-2, 1e3};
    autoRange_ = {true, true, true};
    nplc_ = {10.0, 10.0, 10.0};
    triggerCount_ = 1;
    triggerDelay_ = 0.0;
    autoDelay_ = true;
    triggerSource_ = 0;
    armed_ = false;
    handedOut_ = false;
    armedAt_ = 0.0;
    readyAt_ = 0.0;
    readings_.clear();
}

double Multimeter::rangeFor(double truth) const
{
    if (!autoRange_[function_])
        return range_[function_];
    // With automatic ranging 12 V picks the 100 V range. A value above the last range gets that
    // last range, and takeReading decides whether it is an overload.
    for (double r : kRanges[function_])
        if (std::fabs(truth) <= r)
            return r;
    return kRanges[function_].back();
}

double Multimeter::takeReading()
{
    double truth = 0.0;
    // Resistance comes from the configuration alone; voltage and current need a source and have a
    // true value of 0 without one.
    if (function_ == Fres) {
        truth = config_.resistance;
    } else if (source_) {
        const double load = function_ == Volt ? config_.voltageInput : config_.currentInput;
        const TarvoModule::Output out = source_->drive(load);
        truth = function_ == Volt ? out.volts : out.amps;
    }
    const double range = rangeFor(truth);
    if (std::fabs(truth) > kOverRange * range)
        return kOverload;
    // Noise scales with the range and falls with the square root of the integration time: 100 line
    // cycles give a tenth of the noise of one.
    double reading = truth + noise_.normal() * config_.noise * range / std::sqrt(nplc_[function_]);
    const double step = config_.resolution * range;
    // A resolution of 1e-6 on the 10 V range rounds to steps of 1e-5 V. A step of zero leaves the
    // reading unrounded and avoids a division by zero.
    if (step > 0.0)
        reading = std::round(reading / step) * step;
    return reading;
}

void Multimeter::arm()
{
    // Ten line cycles of 0.02 s without overhead take 0.2 s per reading; three of them after a
    // delay of 0.1 s take 0.7 s. The delay counts once per measurement, not per reading.
    const double perReading = nplc_[function_] * config_.linePeriod + config_.overhead;
    const double delay = autoDelay_ ? config_.autoTriggerDelay : triggerDelay_;
    readings_.clear();
    for (int i = 0; i < triggerCount_; ++i)
        readings_.push_back(takeReading());
    // A measurement starts when the one before it has ended; time that runs
    // backwards means another clock took over, and that one has ended.
    const double now = currentClock().now();
    armedAt_ = now < armedAt_ ? now : std::max(now, readyAt_);
    readyAt_ = armedAt_ + delay + triggerCount_ * perReading;
    armed_ = true;
    // The new readings replace the old ones, so a reply given earlier can no longer be taken back.
    handedOut_ = false;
}

void Multimeter::replyLost()
{
    // Only readings already given out are made available again, so that the next FETC? can repeat
    // them.
    if (handedOut_)
        armed_ = true;
    handedOut_ = false;
}

// Reading the time also resets it, so one reply's wait does not carry over to the next.
double Multimeter::takeReplyReadyAt()
{
    const double at = replyAt_;
    replyAt_ = -std::numeric_limits<double>::infinity();
    return at;
}

// The reply is given at once, and is there when the readings are: the meter
// takes the command while it measures, and whoever reads the reply waits.
std::string Multimeter::fetch(double timeout, bool endless)
{
    if (!armed_)
        return kNotStarted;
    const double now = currentClock().now();
    // Several replies may be given before the time is taken; the latest time counts.
    const auto replyAt = [&](double at) { replyAt_ = std::max(replyAt_, at); };
    // Only the immediate source fires here; any other waits for a trigger
    // that never comes.
    if (triggerSource_ != 0) {
        replyAt(endless ? std::numeric_limits<double>::infinity()
                        : now + (std::isinf(timeout) ? kNoTriggerTimeout : timeout));
        return kTimeout;
    }
    // Time that runs backwards means another clock took over: the readings are done.
    const double remaining = now < armedAt_ ? 0.0 : std::max(0.0, readyAt_ - now);
    // The measurement stays armed after a time-out. With 0.7 s left and a time-out of 0.5 s the
    // reply is ERR 4, and a FETC? sent once the readings are done still gets them.
    if (remaining > timeout) {
        replyAt(now + timeout);
        return kTimeout;
    }
    replyAt(now + remaining);
    // A second FETC? now answers ERR 3, until a new measurement or replyLost() arms the meter.
    armed_ = false;
    handedOut_ = true;
    return formatReadings(readings_);
}

std::string Multimeter::handle(const std::string &command)
{
    const std::vector<std::string> w = words(command);
    if (w.empty())
        return kUnknown;
    // An unknown name leaves f as it was and makes the command fail.
    auto function = [](const std::string &name, Function &f) {
        if (name == "VOLT")
            f = Volt;
        else if (name == "CURR")
            f = Curr;
        else if (name == "FRES")
            f = Fres;
        else
            return false;
        return true;
    };
    // Without one, a trigger that never comes is given up after a while;
    // "INF" (a session's endless time-out) waits until the process is interrupted.
    double timeout = std::numeric_limits<double>::infinity();
    bool endless = false;
    // A missing time-out is accepted and leaves the infinite default. A negative or unreadable
    // one, or extra words after it, makes the whole command unknown.
    auto optionalTimeout = [&](std::size_t index) {
        if (w.size() <= index)
            return true;
        if (w.size() == index + 1 && w[index] == "INF")
            return endless = true;
        return w.size() == index + 1 && parseNumber(w[index], timeout) && timeout >= 0.0;
    };
    const std::string &head = w[0];
    Function f = function_;
    double value = 0.0;

    if (head == "*IDN?" && w.size() == 1)
        return idn_;
    if (head == "*RST" && w.size() == 1) {
        reset();
        return kOk;
    }
    if (head == "CONF" && w.size() == 2 && function(w[1], f)) {
        function_ = f;
        // Readings not yet fetched belong to the former setup and are given up.
        armed_ = false;
        return kOk;
    }
    if (head == "RANG" && w.size() == 3 && function(w[1], f)) {
        if (w[2] == "AUTO") {
            autoRange_[f] = true;
            return kOk;
        }
        if (!parseNumber(w[2], value) || value <= 0.0)
            return kOutOfLimits;
        for (double r : kRanges[f]) {
            // RANG VOLT 3 selects the 10 V range. The small margin keeps a value that rounding
            // left just above a range from moving up to the next one.
            if (value <= r * (1.0 + 1e-9)) {
                range_[f] = r;
                autoRange_[f] = false;
                return kOk;
            }
        }
        return kOutOfLimits;
    }
    // "NPLC 5" sets all functions, "NPLC CURR 5" only the current; the number is the last word in
    // both forms.
    if (head == "NPLC" && (w.size() == 2 || (w.size() == 3 && function(w[1], f)))) {
        if (!parseNumber(w.back(), value) || value < 0.01 || value > 1000.0)
            return kOutOfLimits;
        if (w.size() == 2)
            nplc_.fill(value);
        else
            nplc_[f] = value;
        return kOk;
    }
    if (head == "TRIG:COUN" && w.size() == 2) {
        // The count must be whole, so 2.5 is refused before the cast could cut it to 2.
        if (!parseNumber(w[1], value) || value < 1 || value > 10000 || value != std::floor(value))
            return kOutOfLimits;
        triggerCount_ = static_cast<int>(value);
        return kOk;
    }
    if (head == "TRIG:DEL" && w.size() == 2) {
        if (w[1] == "AUTO") {
            autoDelay_ = true;
            return kOk;
        }
        if (!parseNumber(w[1], value) || value < 0.0 || value > 3600.0)
            return kOutOfLimits;
        triggerDelay_ = value;
        autoDelay_ = false;
        return kOk;
    }
    if (head == "TRIG:SOUR" && w.size() == 2) {
        // Sources 1 to 7 are accepted, but fetch() then answers with a time-out.
        if (!parseNumber(w[1], value) || value < 0 || value > 7 || value != std::floor(value))
            return kOutOfLimits;
        triggerSource_ = static_cast<int>(value);
        return kOk;
    }
    if (head == "INIT" && w.size() == 1) {
        arm();
        return kOk;
    }
    if (head == "FETC?" && optionalTimeout(1))
        return fetch(timeout, endless);
    // The time-out is checked before arm(), so a malformed READ? leaves the last measurement
    // untouched.
    if (head == "READ?" && optionalTimeout(1)) {
        arm();
        return fetch(timeout, endless);
    }
    if (head == "MEAS?" && w.size() >= 2 && function(w[1], f) && optionalTimeout(2)) {
        // The function is set first because arm() uses its range and integration time; it stays
        // selected afterwards.
        function_ = f;
        arm();
        return fetch(timeout, endless);
    }
    // Known commands with the wrong number of words also end here.
    return kUnknown;
}

} // namespace tv::sim
