#include "sim/instruments/hp3458_meter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace tv::sim {

namespace {

const std::map<int, const char *> kErrorTexts = {
    {Hp3458Meter::kUndefinedCommand, "UNDEFINED COMMAND"},
    {Hp3458Meter::kInvalidParameter, "INVALID PARAMETER"},
    {Hp3458Meter::kOutOfRange, "PARAMETER OUT OF RANGE"},
};

std::vector<std::string> words(const std::string &command)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : command) {
        if (c == ' ' || c == '\t' || c == ',') {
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

std::string reading(double value)
{
    char text[32];
    if (std::fabs(value) >= Multimeter::kOverload * 0.5)
        value = std::copysign(1.0e38, value);
    std::snprintf(text, sizeof text, "% .9E", value);
    return text;
}

} // namespace

Hp3458Meter::Hp3458Meter(std::unique_ptr<Multimeter> meter) : meter_(std::move(meter)) {}

bool Hp3458Meter::range(const std::string &value)
{
    switch (houseError(meter_->handle("RANG " + function_ + " " + value))) {
    case 0: return true;
    case 2: errors_ |= kOutOfRange; return false;
    default: errors_ |= kInvalidParameter; return false;
    }
}

bool Hp3458Meter::function(const std::vector<std::string> &w, std::size_t at)
{
    const std::string name = houseFunction(w[at]);
    if (name.empty() || w.size() > at + 2) {
        errors_ |= kInvalidParameter;
        return false;
    }
    function_ = name;
    meter_->handle("CONF " + name);
    return range(w.size() > at + 1 ? w[at + 1] : "AUTO");
}

std::optional<std::string> Hp3458Meter::takeReadings(double timeout)
{
    const std::string reply = meter_->handle("READ? " + std::to_string(timeout));
    std::vector<double> values;
    if (!houseReadings(reply, values))
        return std::nullopt;
    std::string out;
    for (double v : values)
        out += reading(v) + "\r\n";
    return out;
}

std::optional<std::string> Hp3458Meter::handle(const std::string &command, double timeout)
{
    const std::vector<std::string> w = words(command);
    const std::string head = w.empty() ? std::string() : w[0];
    const auto with = [&](std::size_t count) { return w.size() == count; };

    if (head == "ID?" && with(1))
        return std::string("HP3458A\r\n");
    if (head == "ERR?" && with(1)) {
        const int value = errors_;
        errors_ = 0;
        return std::to_string(value) + "\r\n";
    }
    if (head == "ERRSTR?" && with(1)) {
        if (errors_ == 0)
            return std::string("0,\"NO ERROR\"\r\n");
        const int lowest = errors_ & -errors_;
        errors_ &= ~lowest;
        return std::to_string(lowest) + ",\"" + kErrorTexts.at(lowest) + "\"\r\n";
    }
    if ((head == "RESET" && with(1)) || (head == "PRESET" && (with(1) || (with(2) && w[1] == "NORM")))) {
        meter_->handle("*RST");
        function_ = "VOLT";
        return std::nullopt;
    }
    if (head == "END" && with(2) && (w[1] == "ALWAYS" || w[1] == "ON" || w[1] == "OFF"))
        return std::nullopt;
    if (head == "OFORMAT" && with(2) && w[1] == "ASCII")
        return std::nullopt;
    if (head == "FUNC" && w.size() >= 2) {
        function(w, 1);
        return std::nullopt;
    }
    if (!houseFunction(head).empty()) {
        function(w, 0);
        return std::nullopt;
    }
    if (head == "RANGE" && with(2)) {
        range(w[1]);
        return std::nullopt;
    }
    if (head == "NPLC" && with(2)) {
        if (houseError(meter_->handle("NPLC " + w[1])))
            errors_ |= kOutOfRange;
        return std::nullopt;
    }
    if (head == "NRDGS" && (with(2) || (with(3) && w[2] == "AUTO"))) {
        if (houseError(meter_->handle("TRIG:COUN " + w[1])))
            errors_ |= kOutOfRange;
        return std::nullopt;
    }
    if (head == "TRIG" && with(2)) {
        if (w[1] == "SGL")
            return takeReadings(timeout);
        if (w[1] != "AUTO" && w[1] != "HOLD" && w[1] != "SYN" && w[1] != "EXT")
            errors_ |= kInvalidParameter;
        return std::nullopt;
    }
    if (head == "TARM" && with(2) && (w[1] == "AUTO" || w[1] == "HOLD"))
        return std::nullopt;
    errors_ |= kUndefinedCommand;
    return std::nullopt;
}

} // namespace tv::sim
