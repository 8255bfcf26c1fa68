/*
 * Speaks the 3458A's command language on top of a Multimeter that understands the house language.
 * handle splits a message into commands and words, command acts on each one, and settings or
 * readings are passed on as house commands to meter_. Trigger, arm and END states live here, and
 * trigger_ and arm_ together decide whether a command or a bare read yields readings. Mistakes
 * give no reply: they set bits in errors_, which stay until ERR? or ERRSTR? fetches them.
 */
#include "sim/instruments/hp3458_meter.h"

#include "platform/core/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace tv::sim {

namespace {

// ERRSTR? looks up a single bit with at(), which throws for a missing key, so each bit put into
// errors_ needs a text here.
const std::map<int, const char *> kErrorTexts = {
    {Hp3458Meter::kUndefinedCommand, "UNDEFINED COMMAND"},
    {Hp3458Meter::kInvalidParameter, "INVALID PARAMETER"},
    {Hp3458Meter::kOutOfRange, "PARAMETER OUT OF RANGE"},
};

const std::map<std::string, Hp3458Meter::Event> kEvents = {
    {"AUTO", Hp3458Meter::Auto}, {"EXT", Hp3458Meter::Ext}, {"SGL", Hp3458Meter::Sgl},
    {"HOLD", Hp3458Meter::Hold}, {"SYN", Hp3458Meter::Syn},
};

// Sample events NRDGS takes; every one is modelled as AUTO.
const char *const kSampleEvents[] = {"AUTO", "EXT", "HOLD", "LEVEL", "LINE", "SGL", "SYN", "TIMER"};

// Integration time against resolution as a fraction of the range: the
// fastest integration that resolves what is asked for.
const std::pair<double, double> kResolutions[] = {
    {0.01, 1e-4}, {0.1, 1e-5}, {1.0, 1e-6}, {10.0, 3e-7}, {100.0, 1e-7},
};

// Runs of separators count as one and letters become capitals, so "nrdgs 5, auto" gives NRDGS, 5,
// AUTO. The comparisons further down rely on the capitals.
std::vector<std::string> words(const std::string &command)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : command) {
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

// The meter's function name in the house language.
std::string houseFunction(const std::string &name)
{
    if (name == "DCV")
        return "VOLT";
    if (name == "DCI")
        return "CURR";
    if (name == "OHMF")
        return "FRES";
    return {};
}

// Position of the function in the range and nplc arrays of Multimeter::Settings.
int functionIndex(const std::string &house) { return house == "VOLT" ? 0 : house == "CURR" ? 1 : 2; }

// The function numbers FUNC? gives.
int functionNumber(const std::string &house) { return house == "VOLT" ? 1 : house == "CURR" ? 6 : 5; }

std::string reading(double value)
{
    // Half of kOverload as the threshold avoids depending on an exact match; the sign of the
    // overload is kept.
    if (std::fabs(value) >= Multimeter::kOverload * 0.5)
        value = std::copysign(1.0e38, value);
    return withSign(scientificText(value, 9), ' ');
}

std::string real(double value) { return withSign(scientificText(value, 9)); }

bool number(const std::string &text, double &value)
{
    const std::optional<double> read = readNumber(text);
    if (read)
        value = *read;
    return read.has_value();
}

// Splits a message at ';', the 3458A's command separator.
std::vector<std::string> commands(const std::string &message)
{
    std::vector<std::string> out(1);
    for (char c : message) {
        if (c == ';')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

} // namespace

Hp3458Meter::Hp3458Meter(std::unique_ptr<Multimeter> meter) : meter_(std::move(meter)) {}

void Hp3458Meter::preset(Event trigger)
{
    // Both presets share this and differ only in the trigger: RESET passes Auto, PRESET passes
    // Syn. Pending bits in errors_ survive.
    meter_->handle("*RST");
    function_ = "VOLT";
    trigger_ = trigger;
    arm_ = Auto;
    end_ = 2;
    readingsPerTrigger_ = 1;
}

bool Hp3458Meter::range(const std::string &value)
{
    // House error 2 becomes out of range; any other refusal counts as an invalid parameter.
    switch (houseError(meter_->handle("RANG " + function_ + " " + value))) {
    case 0: return true;
    case 2: errors_ |= kOutOfRange; return false;
    default: errors_ |= kInvalidParameter; return false;
    }
}

bool Hp3458Meter::resolution(const std::string &percent)
{
    double value = 0.0;
    if (!number(percent, value) || value <= 0.0) {
        errors_ |= kInvalidParameter;
        return false;
    }
    // The table runs from fastest to slowest, so the first match is the shortest integration that
    // suffices. A request of 0.001 percent is 1e-5 of the range and picks 0.1 cycles; the tiny
    // factor keeps rounding from missing such an exact match. Anything finer than the last entry
    // keeps its 100 cycles.
    double cycles = kResolutions[std::size(kResolutions) - 1].first;
    for (const auto &[c, resolves] : kResolutions) {
        if (resolves <= value / 100.0 * (1.0 + 1e-9)) {
            cycles = c;
            break;
        }
    }
    return houseError(meter_->handle("NPLC " + function_ + " " + houseNumber(cycles))) == 0;
}

bool Hp3458Meter::function(const std::vector<std::string> &w, std::size_t at)
{
    const std::string name = houseFunction(w[at]);
    // at is the position of the function name: 0 for "DCV 10", 1 for "FUNC DCV 10". At most a
    // range and a resolution may follow it.
    if (name.empty() || w.size() > at + 3) {
        errors_ |= kInvalidParameter;
        return false;
    }
    // The function changes before its range is checked, so a refused range still leaves the new
    // function selected.
    function_ = name;
    meter_->handle("CONF " + name);
    if (!range(w.size() > at + 1 ? w[at + 1] : "AUTO"))
        return false;
    return w.size() <= at + 2 || resolution(w[at + 2]);
}

std::optional<std::string> Hp3458Meter::takeReadings()
{
    const std::string reply = meter_->handle("READ? INF");
    std::vector<double> values;
    // A reply that does not parse as readings yields no answer at all, not an empty one.
    if (!houseReadings(reply, values))
        return std::nullopt;
    std::string out;
    for (double v : values)
        out += reading(v) + "\r\n";
    return out;
}

std::optional<std::string> Hp3458Meter::readWithNothingToRead()
{
    // A bare read starts a measurement only when the arm is Auto and the trigger is Auto or Syn.
    // In other states it brings nothing.
    if ((trigger_ == Auto || trigger_ == Syn) && arm_ == Auto)
        return takeReadings();
    return std::nullopt;
}

std::optional<std::string> Hp3458Meter::query(const std::vector<std::string> &w)
{
    const std::string &head = w[0];
    // An empty result makes command record an undefined command, so a query with parameters ends
    // up there too.
    if (w.size() != 1)
        return std::nullopt;
    if (head == "ID?")
        return std::string("HP3458A");
    if (head == "ERR?") {
        const int value = errors_;
        errors_ = 0;
        return std::to_string(value);
    }
    if (head == "ERRSTR?") {
        if (errors_ == 0)
            return std::string("0,\"NO ERROR\"");
        // Isolates the lowest set bit: errors_ of 6 gives 2 and leaves 4 for the next ERRSTR?.
        // Repeated queries thus empty the register one error at a time.
        const int lowest = errors_ & -errors_;
        errors_ &= ~lowest;
        return std::to_string(lowest) + ",\"" + kErrorTexts.at(lowest) + "\"";
    }
    const Multimeter::Settings s = meter_->settings();
    const int f = functionIndex(function_);
    if (head == "FUNC?")
        return std::to_string(functionNumber(function_)) + "," + real(s.range[f]);
    if (head == "RANGE?")
        return real(s.range[f]);
    if (head == "NPLC?")
        return real(s.nplc[f]);
    // The second number is fixed because NRDGS checks its sample event but does not store it.
    if (head == "NRDGS?")
        return std::to_string(s.triggerCount) + "," + std::to_string(Auto);
    if (head == "TRIG?")
        return std::to_string(trigger_);
    if (head == "TARM?")
        return std::to_string(arm_);
    if (head == "END?")
        return std::to_string(end_);
    if (head == "OFORMAT?")
        return std::string("1");
    return std::nullopt;
}

std::optional<std::string> Hp3458Meter::command(const std::vector<std::string> &w)
{
    const std::string &head = w[0];
    const auto with = [&](std::size_t count) { return w.size() == count; };

    // w must not be empty; handle skips blank commands before they get here. Queries are settled
    // first, and their line end is added at this one place.
    if (head.back() == '?') {
        if (auto answer = query(w))
            return *answer + "\r\n";
        errors_ |= kUndefinedCommand;
        return std::nullopt;
    }
    if (head == "RESET" && with(1)) {
        preset(Auto);
        return std::nullopt;
    }
    if (head == "PRESET" && (with(1) || (with(2) && w[1] == "NORM"))) {
        preset(Syn);
        return std::nullopt;
    }
    if (head == "END" && with(2) && (w[1] == "ALWAYS" || w[1] == "ON" || w[1] == "OFF")) {
        end_ = w[1] == "OFF" ? 0 : w[1] == "ON" ? 1 : 2;
        return std::nullopt;
    }
    if (head == "OFORMAT" && with(2) && w[1] == "ASCII")
        return std::nullopt;
    if (head == "FUNC" && w.size() >= 2) {
        // The result can be ignored here, since function has already set the error bits for a bad
        // name or range.
        function(w, 1);
        return std::nullopt;
    }
    if (!houseFunction(head).empty()) {
        function(w, 0);
        return std::nullopt;
    }
    if (head == "RANGE" && (with(2) || with(3))) {
        // The resolution is applied only once the range has been accepted.
        if (range(w[1]) && with(3))
            resolution(w[2]);
        return std::nullopt;
    }
    if (head == "NPLC" && with(2)) {
        if (houseError(meter_->handle("NPLC " + w[1])))
            errors_ |= kOutOfRange;
        return std::nullopt;
    }
    if (head == "NRDGS" && (with(2) || with(3))) {
        if (with(3) && std::none_of(std::begin(kSampleEvents), std::end(kSampleEvents), [&](const char *e) {
                return w[2] == e;
            })) {
            errors_ |= kInvalidParameter;
            return std::nullopt;
        }
        if (houseError(meter_->handle("TRIG:COUN " + w[1])))
            errors_ |= kOutOfRange;
        return std::nullopt;
    }
    if (head == "TRIG" && with(2)) {
        const auto event = kEvents.find(w[1]);
        if (event == kEvents.end()) {
            errors_ |= kInvalidParameter;
            return std::nullopt;
        }
        if (event->second != Sgl) {
            trigger_ = event->second;
            return std::nullopt;
        }
        // One trigger, then the meter holds.
        trigger_ = Hold;
        // With the arm on Hold the trigger is used up without a reading. Either way trigger_ stays
        // at Hold, so later bare reads bring nothing until it is set again.
        return arm_ == Hold ? std::nullopt : takeReadings();
    }
    if (head == "TARM" && (with(2) || with(3))) {
        const auto event = kEvents.find(w[1]);
        double count = 1.0;
        // A count is accepted only after SGL and must be at least 1; its fraction is dropped
        // later, so 2.7 arms twice.
        if (event == kEvents.end() || (with(3) && (event->second != Sgl || !number(w[2], count) || count < 1))) {
            errors_ |= kInvalidParameter;
            return std::nullopt;
        }
        if (event->second != Sgl) {
            arm_ = event->second;
            return std::nullopt;
        }
        // The arm is left on Hold even when the trigger state below prevents any reading.
        arm_ = Hold;
        if (trigger_ == Hold || trigger_ == Ext)
            return std::nullopt;
        // All takes go into one reply: "TARM SGL,3" joins three of them. If one fails, those
        // already collected are dropped.
        std::string out;
        for (int i = 0; i < static_cast<int>(count); ++i) {
            const auto taken = takeReadings();
            if (!taken)
                return std::nullopt;
            out += *taken;
        }
        return out;
    }
    errors_ |= kUndefinedCommand;
    return std::nullopt;
}

std::optional<std::string> Hp3458Meter::handle(const std::string &message)
{
    // Commands run in order and their answers are joined, so with no errors pending "ID?;ERR?"
    // returns "HP3458A" and "0", each with its own line end. The result stays empty when no
    // command answered, which differs from an empty reply.
    std::optional<std::string> out;
    for (const std::string &part : commands(message)) {
        const std::vector<std::string> w = words(part);
        if (w.empty())
            continue;
        if (auto answer = command(w))
            out = out.value_or("") + *answer;
    }
    return out;
}

} // namespace tv::sim
