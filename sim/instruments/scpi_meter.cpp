#include "sim/instruments/scpi_meter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace tv::sim {

namespace {

constexpr int kUndefinedHeader = -113;
constexpr int kMissingParameter = -109;
constexpr int kParameterNotAllowed = -108;
constexpr int kIllegalParameter = -224;
constexpr int kOutOfRange = -222;
constexpr int kStaleData = -230;
constexpr std::size_t kQueueLength = 20;

const std::map<int, const char *> kErrorTexts = {
    {kUndefinedHeader, "Undefined header"},
    {kMissingParameter, "Missing parameter"},
    {kParameterNotAllowed, "Parameter not allowed"},
    {kIllegalParameter, "Illegal parameter value"},
    {kOutOfRange, "Data out of range"},
    {kStaleData, "Data corrupt or stale"},
    {-350, "Queue overflow"},
};

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The header in short forms, without the nodes that may be left out.
std::string canonicalHeader(std::string header)
{
    static const std::map<std::string, std::string> shortForms = {
        {"SENSE", "SENS"},     {"VOLTAGE", "VOLT"}, {"CURRENT", "CURR"},  {"FRESISTANCE", "FRES"},
        {"NPLCYCLES", "NPLC"}, {"RANGE", "RANG"},   {"TRIGGER", "TRIG"},  {"COUNT", "COUN"},
        {"DELAY", "DEL"},      {"SOURCE", "SOUR"},  {"INITIATE", "INIT"}, {"IMMEDIATE", "IMM"},
        {"FETCH", "FETC"},     {"SYSTEM", "SYST"},  {"ERROR", "ERR"},     {"FUNCTION", "FUNC"},
    };
    header = upper(header);
    if (!header.empty() && header[0] == ':')
        header.erase(0, 1);
    const bool query = !header.empty() && header.back() == '?';
    if (query)
        header.pop_back();
    std::vector<std::string> nodes;
    std::size_t start = 0;
    for (;;) {
        const auto colon = header.find(':', start);
        std::string node = header.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (const auto found = shortForms.find(node); found != shortForms.end())
            node = found->second;
        const bool optional = node == "DC" || node == "IMM" || node == "NEXT" || (node == "SENS" && nodes.empty());
        if (!optional)
            nodes.push_back(node);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    std::string out;
    for (const std::string &node : nodes)
        out += (out.empty() ? "" : ":") + node;
    return query ? out + "?" : out;
}

// "VOLT", "CURR" or "FRES" from the first node of a header or a FUNC name.
std::string quantity(const std::string &name)
{
    const std::string head = name.substr(0, name.find(':'));
    return head == "VOLT" || head == "CURR" || head == "FRES" ? head : std::string();
}

bool number(const std::string &text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

} // namespace

void ScpiMeter::fail(int code)
{
    if (errors_.size() >= kQueueLength) {
        errors_.back() = -350;
        return;
    }
    errors_.push_back(code);
}

bool ScpiMeter::pass(const std::string &houseCommand) { return accepted(meter_->handle(houseCommand)); }

bool ScpiMeter::accepted(const std::string &houseReply)
{
    switch (houseError(houseReply)) {
    case 0: return true;
    case 2: fail(kOutOfRange); return false;
    case 3: fail(kStaleData); return false;
    case 4: return false; // no trigger came: the reading is simply not there
    default: fail(kIllegalParameter); return false;
    }
}

std::optional<std::string> ScpiMeter::readings(const std::string &houseCommand)
{
    const std::string reply = meter_->handle(houseCommand);
    std::vector<double> values;
    if (!houseReadings(reply, values)) {
        accepted(reply);
        return std::nullopt;
    }
    std::string out;
    char text[32];
    for (double v : values) {
        std::snprintf(text, sizeof text, "%+.8E", v);
        out += (out.empty() ? "" : ",") + std::string(text);
    }
    return out + "\n";
}

std::optional<std::string> ScpiMeter::query(const std::string &header, const std::string &parameter, double timeout)
{
    if (!parameter.empty()) {
        fail(kParameterNotAllowed);
        return std::nullopt;
    }
    if (header == "*IDN?")
        return idn_ + "\n";
    if (header == "*OPC?")
        return std::string("1\n");
    if (header == "SYST:ERR?") {
        if (errors_.empty())
            return std::string("+0,\"No error\"\n");
        const int code = errors_.front();
        errors_.pop_front();
        return std::to_string(code) + ",\"" + kErrorTexts.at(code) + "\"\n";
    }
    if (header == "FETC?" || header == "READ?")
        return readings(header + " " + std::to_string(timeout));
    fail(kUndefinedHeader);
    return std::nullopt;
}

void ScpiMeter::command(const std::string &header, const std::string &parameter)
{
    const std::string value = upper(parameter);
    const bool onOff = value == "ON" || value == "1" || value == "OFF" || value == "0";
    const bool on = value == "ON" || value == "1";
    double n = 0.0;
    const auto needsValue = [&] {
        if (value.empty())
            fail(kMissingParameter);
        return !value.empty();
    };
    if (header == "*RST") {
        meter_->handle("*RST");
    } else if (header == "*CLS") {
        errors_.clear();
    } else if (header == "INIT") {
        pass("INIT");
    } else if (header == "FUNC") {
        if (!needsValue())
            return;
        const bool quoted =
            value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
        const std::string name = quoted ? canonicalHeader(value.substr(1, value.size() - 2)) : std::string();
        if (quantity(name).empty() || name != quantity(name))
            fail(kIllegalParameter);
        else
            pass("CONF " + name);
    } else if (!quantity(header).empty() && header == quantity(header) + ":NPLC") {
        if (!needsValue())
            return;
        if (!number(value, n))
            fail(kIllegalParameter);
        else
            pass("NPLC " + quantity(header) + " " + value);
    } else if (!quantity(header).empty() && header == quantity(header) + ":RANG") {
        if (!needsValue())
            return;
        if (!number(value, n))
            fail(kIllegalParameter);
        else
            pass("RANG " + quantity(header) + " " + value);
    } else if (!quantity(header).empty() && header == quantity(header) + ":RANG:AUTO") {
        if (!onOff)
            fail(kIllegalParameter);
        else if (on)
            pass("RANG " + quantity(header) + " AUTO");
    } else if (header == "TRIG:COUN") {
        if (needsValue())
            pass("TRIG:COUN " + value);
    } else if (header == "TRIG:DEL") {
        if (needsValue())
            pass("TRIG:DEL " + value);
    } else if (header == "TRIG:DEL:AUTO") {
        if (!onOff)
            fail(kIllegalParameter);
        else if (on)
            pass("TRIG:DEL AUTO");
    } else if (header == "TRIG:SOUR") {
        static const std::map<std::string, std::string> sources = {
            {"IMM", "0"}, {"IMMEDIATE", "0"}, {"BUS", "1"}, {"EXT", "2"}, {"EXTERNAL", "2"}};
        const auto found = sources.find(value);
        if (found == sources.end())
            fail(kIllegalParameter);
        else
            pass("TRIG:SOUR " + found->second);
    } else {
        fail(kUndefinedHeader);
    }
}

std::optional<std::string> ScpiMeter::handle(const std::string &message, double timeout)
{
    const std::string text = trim(message);
    const auto blank = text.find_first_of(" \t");
    const std::string header = canonicalHeader(text.substr(0, blank));
    const std::string parameter = blank == std::string::npos ? std::string() : trim(text.substr(blank));
    if (!header.empty() && header.back() == '?')
        return query(header, parameter, timeout);
    command(header, parameter);
    return std::nullopt;
}

} // namespace tv::sim
