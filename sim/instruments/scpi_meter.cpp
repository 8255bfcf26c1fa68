/*
 * Translates SCPI messages into the multimeter's own text commands, the house commands, and turns
 * its replies back into SCPI answers and error codes. handle splits a message into units, reduces
 * each header to one short form and gives it to query or command, which compare that form
 * literally. Settings and measurements go to the meter through pass or readings, while the error
 * queue, the event status and the enable masks are kept in this layer. Errors are queued by fail
 * and not returned, so a unit that goes wrong does not stop the units after it.
 */
#include "sim/instruments/scpi_meter.h"

#include "platform/core/number_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace tv::sim {

namespace {

// A code handed to fail needs a text in kErrorTexts, and its hundreds choose the status bit in
// eventBit.
constexpr int kUndefinedHeader = -113;
constexpr int kMissingParameter = -109;
constexpr int kParameterNotAllowed = -108;
constexpr int kIllegalParameter = -224;
constexpr int kOutOfRange = -222;
constexpr int kStaleData = -230;
constexpr int kQueryInterrupted = -410;
constexpr int kQueryUnterminated = -420;
constexpr std::size_t kQueueLength = 20;

// SYST:ERR? looks the text up with at(), which throws for an absent key, so a new code needs its
// row here before it can be queued.
const std::map<int, const char *> kErrorTexts = {
    {kUndefinedHeader, "Undefined header"},
    {kMissingParameter, "Missing parameter"},
    {kParameterNotAllowed, "Parameter not allowed"},
    {kIllegalParameter, "Illegal parameter value"},
    {kOutOfRange, "Data out of range"},
    {kStaleData, "Data corrupt or stale"},
    {-350, "Queue overflow"},
    {kQueryInterrupted, "Query INTERRUPTED"},
    {kQueryUnterminated, "Query UNTERMINATED"},
};

// Standard event status bits an error sets, by its class.
int eventBit(int code)
{
    // The most negative class is tested first, since -410 would pass the later tests too: -410
    // gives 0x04, -350 gives 0x08, -224 gives 0x10, and -113 falls through to 0x20.
    if (code <= -400)
        return 0x04; // query error
    if (code <= -300)
        return 0x08; // device-specific error
    if (code <= -200)
        return 0x10; // execution error
    return 0x20;     // command error
}

// Integration time against resolution, as a fraction of the range: the
// fastest integration that resolves what is asked for is chosen.
constexpr std::array<std::pair<double, double>, 5> kResolutions = {{
    {0.02, 1e-4},
    {0.2, 1e-5},
    {1.0, 3e-6},
    {10.0, 1e-6},
    {100.0, 3e-7},
}};
// The fewest and most cycles equal the first and last rows of kResolutions, so what cyclesFor
// picks stays within the limits that MIN and MAX stand for.
constexpr double kFewestCycles = 0.02;
constexpr double kMostCycles = 100.0;
constexpr double kDefaultCycles = 10.0;
constexpr int kMostTriggers = 10000;
constexpr double kLongestDelay = 3600.0;

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Without this exit a blank text would hand npos to substr as its start, which throws.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Splits at separator, except inside quoted strings.
std::vector<std::string> splitOutsideQuotes(const std::string &text, char separator)
{
    // Starting with one part means that an empty text yields one empty part, not an empty list.
    // Quotes stay in the parts, so FUNC can still check for them, and a quote left open takes in
    // the rest of the text.
    std::vector<std::string> parts(1);
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == separator) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

// Expects upper case. A node not in the table, short forms included, comes back unchanged, so a
// misspelt one fails later, when the whole header matches nothing.
std::string shortForm(const std::string &node)
{
    static const std::map<std::string, std::string> shortForms = {
        {"SENSE", "SENS"},     {"VOLTAGE", "VOLT"}, {"CURRENT", "CURR"},   {"FRESISTANCE", "FRES"},
        {"NPLCYCLES", "NPLC"}, {"RANGE", "RANG"},   {"TRIGGER", "TRIG"},   {"COUNT", "COUN"},
        {"DELAY", "DEL"},      {"SOURCE", "SOUR"},  {"INITIATE", "INIT"},  {"IMMEDIATE", "IMM"},
        {"FETCH", "FETC"},     {"SYSTEM", "SYST"},  {"ERROR", "ERR"},      {"FUNCTION", "FUNC"},
        {"CONFIGURE", "CONF"}, {"MEASURE", "MEAS"}, {"RESOLUTION", "RES"}, {"VERSION", "VERS"},
    };
    const auto found = shortForms.find(node);
    return found == shortForms.end() ? node : found->second;
}

// The header in short forms, without the nodes that may be left out.
std::string canonicalHeader(const std::vector<std::string> &raw, bool query)
{
    std::vector<std::string> nodes;
    for (const std::string &r : raw) {
        const std::string node = shortForm(r);
        // SENS is dropped only at the front. SENSE:VOLTAGE:DC:NPLCYCLES becomes VOLT:NPLC, and
        // INITIATE:IMMEDIATE becomes INIT.
        const bool optional = node == "DC" || node == "IMM" || node == "NEXT" || (node == "SENS" && nodes.empty());
        if (!optional)
            nodes.push_back(node);
    }
    std::string out;
    for (const std::string &node : nodes)
        out += (out.empty() ? "" : ":") + node;
    return query ? out + "?" : out;
}

// Returns at least one node, an empty one for an empty header; handle relies on this when it takes
// the last node off to form the path.
std::vector<std::string> splitNodes(const std::string &header)
{
    std::vector<std::string> nodes;
    std::size_t start = 0;
    for (;;) {
        const auto colon = header.find(':', start);
        nodes.push_back(header.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            return nodes;
        start = colon + 1;
    }
}

// "VOLT", "CURR" or "FRES" from the first node of a header or a FUNC name.
std::string quantity(const std::string &name)
{
    // Needs short forms. What follows the first colon is ignored, so a caller that wants a bare
    // function has to compare the result with the whole name.
    const std::string head = name.substr(0, name.find(':'));
    return head == "VOLT" || head == "CURR" || head == "FRES" ? head : std::string();
}

// Whatever is neither VOLT nor CURR counts as 2, so the name has to be checked with quantity
// first. The result indexes the arrays in Multimeter::Settings.
int functionIndex(const std::string &q) { return q == "VOLT" ? 0 : q == "CURR" ? 1 : 2; }

// Leaves value untouched when the text is not a number.
bool number(const std::string &text, double &value)
{
    const std::optional<double> read = readNumber(text);
    if (read)
        value = *read;
    return read.has_value();
}

// A numeric parameter or MIN, MAX, DEF standing for the given values.
bool numeric(const std::string &text, double low, double high, double fallback, double &value)
{
    // The limits are not enforced here. A number beyond them is passed on for the meter to judge,
    // and its error 2 then becomes -222 in accepted.
    const std::string word = upper(text);
    if (word == "MIN" || word == "MINIMUM")
        value = low;
    else if (word == "MAX" || word == "MAXIMUM")
        value = high;
    else if (word == "DEF" || word == "DEFAULT")
        value = fallback;
    else
        return number(text, value);
    return true;
}

std::string real(double value) { return withSign(scientificText(value, 6)); }

std::string integer(int value)
{
    // A sign, ten digits and the terminator need 12 characters for a 32-bit int.
    char text[16];
    std::snprintf(text, sizeof text, "%+d", value);
    return text;
}

// The rows run from fast to slow, so the first one that resolves finely enough is the fastest. A
// fraction of 1e-5 gives 0.2 cycles, 2e-6 gives 10, and anything clearly finer than 3e-7 gets the
// longest integration.
double cyclesFor(double fraction)
{
    // The small margin keeps a quotient that rounding left just below a row's value from slipping
    // to the next slower row.
    for (const auto &[cycles, resolves] : kResolutions)
        if (resolves <= fraction * (1.0 + 1e-9))
            return cycles;
    return kMostCycles;
}

// The way back, for queries: the slowest row that is not above the given cycles, so 5 cycles
// report the 3e-6 of the 1-cycle row. Below 0.02 the first row's 1e-4 stands.
double fractionFor(double cycles)
{
    double fraction = kResolutions.front().second;
    for (const auto &[c, resolves] : kResolutions)
        if (c <= cycles * (1.0 + 1e-9))
            fraction = resolves;
    return fraction;
}

} // namespace

void ScpiMeter::fail(int code)
{
    // The event bit is set even when the queue is full and the code itself is lost.
    eventStatus_ |= eventBit(code);
    if (errors_.size() >= kQueueLength) {
        // With 20 entries waiting the newest one is overwritten, so the older errors survive and
        // the queue stays at 20.
        errors_.back() = -350;
        return;
    }
    errors_.push_back(code);
}

// Built afresh from the queue and the registers on each call, so reading it clears nothing.
ViUInt16 ScpiMeter::statusByte()
{
    int status = 0;
    if (!errors_.empty())
        status |= 0x04;
    if (eventStatus_ & eventStatusEnable_)
        status |= 0x20;
    // Bit 0x40 sums up the enabled bits and is therefore masked out of its own condition. With an
    // error queued, 0x04 enabled and no enabled event, the result is 0x44.
    if (status & serviceEnable_ & ~0x40)
        status |= 0x40;
    return static_cast<ViUInt16>(status);
}

std::optional<std::string> ScpiMeter::readWithNothingToRead()
{
    // After a query that failed the read simply finds nothing; only a read
    // with no query before it is an error of its own.
    if (!lastHadQuery_)
        fail(kQueryUnterminated);
    return std::nullopt;
}

bool ScpiMeter::pass(const std::string &houseCommand) { return accepted(meter_->handle(houseCommand)); }

// Turns the house reply's error number into a queued SCPI error; true means that the meter took
// the command.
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

// A reply without readings goes to accepted just to have its error queued, and the caller gets no
// answer.
std::optional<std::string> ScpiMeter::readings(const std::string &houseCommand)
{
    const std::string reply = meter_->handle(houseCommand);
    std::vector<double> values;
    if (!houseReadings(reply, values)) {
        accepted(reply);
        return std::nullopt;
    }
    std::string out;
    for (double v : values)
        out += (out.empty() ? "" : ",") + withSign(scientificText(v, 8));
    return out;
}

// CONF's range and resolution: a range (MIN, MAX, DEF or AUTO: automatic),
// then a resolution that chooses the integration time. CONF also sets one
// immediate trigger with the automatic delay.
bool ScpiMeter::configure(const std::string &function, const std::vector<std::string> &parameters)
{
    if (parameters.size() > 2) {
        fail(kParameterNotAllowed);
        return false;
    }
    const std::vector<double> &ranges = Multimeter::ranges(functionIndex(function));
    std::string range = "AUTO";
    double rangeValue = 0.0;
    if (!parameters.empty()) {
        const std::string word = upper(trim(parameters[0]));
        if (word != "DEF" && word != "DEFAULT" && word != "AUTO") {
            // DEF was taken out above, so the fallback of 0.0 is not used.
            if (!numeric(word, ranges.front(), ranges.back(), 0.0, rangeValue)) {
                fail(kIllegalParameter);
                return false;
            }
            range = word == "MIN" || word == "MAX" ? real(rangeValue) : trim(parameters[0]);
        }
    }
    double cycles = kDefaultCycles;
    if (parameters.size() == 2) {
        const std::string word = upper(trim(parameters[1]));
        double resolution = 0.0;
        // MIN asks for the smallest step, which takes the longest integration, so the words map to
        // the opposite ends of the cycles.
        if (word == "MIN" || word == "MINIMUM") {
            cycles = kMostCycles;
        } else if (word == "MAX" || word == "MAXIMUM") {
            cycles = kFewestCycles;
        } else if (word != "DEF" && word != "DEFAULT") {
            if (!number(word, resolution) || resolution <= 0.0) {
                fail(kIllegalParameter);
                return false;
            }
            // The resolution is taken as a fraction of the requested range, or of the largest one
            // when ranging is automatic. CONF:VOLT 10,0.0001 gives 1e-5 and so 0.2 cycles.
            const double scale =
                range == "AUTO" ? ranges.back() : std::max(rangeValue, readNumber(range).value_or(rangeValue));
            cycles = cyclesFor(resolution / scale);
        }
    }
    // Each step runs only if the one before it was accepted. A refusal thus queues at most one
    // error, and the settings already passed stay in force.
    return pass("CONF " + function) && pass("RANG " + function + " " + range) &&
        pass("NPLC " + function + " " + houseNumber(cycles)) && pass("TRIG:COUN 1") && pass("TRIG:SOUR 0") &&
        pass("TRIG:DEL AUTO");
}

// Picks out the queries that settingQuery answers, some of which take MIN or MAX, before query
// refuses parameters for the remaining ones.
bool ScpiMeter::isSettingQuery(const std::string &header)
{
    static const char *const plain[] = {"FUNC?", "CONF?", "TRIG:COUN?", "TRIG:DEL?", "TRIG:DEL:AUTO?", "TRIG:SOUR?"};
    if (std::any_of(std::begin(plain), std::end(plain), [&](const char *h) { return header == h; }))
        return true;
    const std::string q = quantity(header);
    return !q.empty() &&
        (header == q + ":RANG?" || header == q + ":RANG:AUTO?" || header == q + ":NPLC?" || header == q + ":RES?");
}

// Answers from a copy of the meter's settings, so a query changes nothing in the meter.
std::optional<std::string> ScpiMeter::settingQuery(const std::string &header, const std::string &parameter)
{
    const Multimeter::Settings s = meter_->settings();
    static const char *const names[] = {"VOLT", "CURR", "FRES"};
    const std::string word = upper(parameter);
    const bool minimum = word == "MIN" || word == "MINIMUM";
    const bool maximum = word == "MAX" || word == "MAXIMUM";
    if (!parameter.empty() && !minimum && !maximum) {
        fail(kIllegalParameter);
        return std::nullopt;
    }
    // MIN and MAX ask for the limit instead of the present setting.
    const auto bounded = [&](double value, double low, double high) {
        return real(minimum ? low : maximum ? high : value);
    };
    // For settings without limits: MIN and MAX got through the check above, but are refused here
    // with -108.
    const auto plainOnly = [&](const std::string &answer) -> std::optional<std::string> {
        if (!parameter.empty()) {
            fail(kParameterNotAllowed);
            return std::nullopt;
        }
        return answer;
    };
    if (header == "FUNC?")
        return plainOnly(std::string("\"") + names[s.function] + "\"");
    if (header == "CONF?") {
        // The resolution is derived from range and cycles, not stored: a range of 10 at 10 cycles
        // gives 10 * 1e-6 = 1e-5.
        const int f = s.function;
        return plainOnly(std::string("\"") + names[f] + " " + real(s.range[f]) + "," +
                         real(s.range[f] * fractionFor(s.nplc[f])) + "\"");
    }
    if (header == "TRIG:COUN?")
        return minimum ? integer(1) : maximum ? integer(kMostTriggers) : integer(s.triggerCount);
    // An automatic delay is reported as 0, whatever triggerDelay holds.
    if (header == "TRIG:DEL?")
        return bounded(s.autoDelay ? 0.0 : s.triggerDelay, 0.0, kLongestDelay);
    if (header == "TRIG:DEL:AUTO?")
        return plainOnly(s.autoDelay ? "1" : "0");
    // The numbers are those of the sources map in command; the two have to change together.
    if (header == "TRIG:SOUR?")
        return plainOnly(s.triggerSource == 0 ? "IMM" : s.triggerSource == 1 ? "BUS" : "EXT");
    const std::string q = quantity(header);
    if (q.empty())
        return std::nullopt;
    const int f = functionIndex(q);
    const std::vector<double> &ranges = Multimeter::ranges(f);
    if (header == q + ":RANG?")
        return bounded(s.range[f], ranges.front(), ranges.back());
    if (header == q + ":RANG:AUTO?")
        return plainOnly(s.autoRange[f] ? "1" : "0");
    if (header == q + ":NPLC?")
        return bounded(s.nplc[f], kFewestCycles, kMostCycles);
    // The finest step belongs to the most cycles, so on a range of 10 MIN answers 3e-6 and MAX
    // 1e-3.
    if (header == q + ":RES?")
        return bounded(s.range[f] * fractionFor(s.nplc[f]), s.range[f] * fractionFor(kMostCycles),
                       s.range[f] * fractionFor(kFewestCycles));
    return std::nullopt;
}

std::optional<std::string> ScpiMeter::query(const std::string &header, const std::string &parameter)
{
    if (header.rfind("MEAS:", 0) == 0) {
        // Cuts off the leading MEAS: and the question mark, six characters together. MEAS:VOLT?
        // leaves VOLT, while MEAS:VOLT:NPLC? leaves VOLT:NPLC, which the comparison refuses.
        const std::string function = header.substr(5, header.size() - 6);
        if (quantity(function) != function) {
            fail(kUndefinedHeader);
            return std::nullopt;
        }
        const std::vector<std::string> parameters =
            parameter.empty() ? std::vector<std::string>{} : splitOutsideQuotes(parameter, ',');
        if (!configure(function, parameters))
            return std::nullopt;
        return readings("READ? INF");
    }
    if (isSettingQuery(header))
        return settingQuery(header, parameter);
    if (!parameter.empty()) {
        fail(kParameterNotAllowed);
        return std::nullopt;
    }
    if (header == "*IDN?")
        return idn_;
    if (header == "*OPC?")
        return std::string("1");
    if (header == "*TST?")
        return std::string("+0");
    if (header == "*STB?")
        return integer(statusByte());
    if (header == "*ESR?") {
        // Reading the register clears it, so the value is saved first.
        const int value = eventStatus_;
        eventStatus_ = 0;
        return integer(value);
    }
    if (header == "*ESE?")
        return integer(eventStatusEnable_);
    if (header == "*SRE?")
        return integer(serviceEnable_);
    if (header == "SYST:VERS?")
        return std::string("1992.0");
    if (header == "SYST:ERR?") {
        if (errors_.empty())
            return std::string("+0,\"No error\"");
        // The oldest error comes out first, and each query removes one.
        const int code = errors_.front();
        errors_.pop_front();
        return std::to_string(code) + ",\"" + kErrorTexts.at(code) + "\"";
    }
    // These two headers are house commands as they stand. INF replaces the meter's own time-out,
    // so the wait for a trigger has no end in the meter; replyReadyAt tells the caller when the
    // reply is due.
    if (header == "FETC?" || header == "READ?")
        return readings(header + " INF");
    fail(kUndefinedHeader);
    return std::nullopt;
}

void ScpiMeter::command(const std::string &header, const std::string &parameter)
{
    const std::string value = upper(parameter);
    const bool onOff = value == "ON" || value == "1" || value == "OFF" || value == "0";
    const bool on = value == "ON" || value == "1";
    double n = 0.0;
    // needsValue and noValue queue the error themselves, so the caller only has to stop on false.
    const auto needsValue = [&] {
        if (value.empty())
            fail(kMissingParameter);
        return !value.empty();
    };
    const auto noValue = [&] {
        if (!value.empty())
            fail(kParameterNotAllowed);
        return value.empty();
    };
    const auto mask = [&](int &into) {
        // Takes whole numbers from 0 to 255; anything else leaves the register as it was. A
        // missing value is reported by needsValue, and the second test then keeps the initial 0 of
        // n from being stored.
        if (needsValue() && (!number(value, n) || n < 0 || n > 255 || n != std::floor(n)))
            fail(kIllegalParameter);
        else if (!value.empty())
            into = static_cast<int>(n);
    };
    const std::string q = quantity(header);
    // The 0 is a filler: the branches that use f check q first.
    const int f = q.empty() ? 0 : functionIndex(q);
    // Resets the meter alone; the error queue, the event status and the enable masks stay.
    if (header == "*RST") {
        if (noValue())
            meter_->handle("*RST");
    } else if (header == "*CLS") {
        // The enable masks survive, unlike the queue and the event status.
        if (noValue()) {
            errors_.clear();
            eventStatus_ = 0;
        }
    } else if (header == "*OPC") {
        if (noValue())
            eventStatus_ |= 0x01; // every command is done when the next is read
    } else if (header == "*WAI") {
        noValue();
    } else if (header == "*ESE") {
        mask(eventStatusEnable_);
    } else if (header == "*SRE") {
        mask(serviceEnable_);
    } else if (header == "INIT") {
        if (noValue())
            pass("INIT");
    } else if (header.rfind("CONF:", 0) == 0 && quantity(header.substr(5)) == header.substr(5)) {
        // Splitting an empty text would give one empty parameter that counts as a range, so an
        // empty list is passed instead.
        configure(header.substr(5), value.empty() ? std::vector<std::string>{} : splitOutsideQuotes(parameter, ','));
    } else if (header == "FUNC") {
        if (!needsValue())
            return;
        // The size test keeps a lone quote from serving as both ends. A name without quotes leaves
        // name empty and is refused below.
        const bool quoted =
            value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
        // The name is folded like a header, so "VOLTAGE:DC" becomes VOLT. The comparison below
        // refuses longer names such as VOLT:NPLC.
        const std::string name =
            quoted ? canonicalHeader(splitNodes(value.substr(1, value.size() - 2)), false) : std::string();
        if (quantity(name).empty() || name != quantity(name))
            fail(kIllegalParameter);
        else
            pass("CONF " + name);
    } else if (!q.empty() && header == q + ":NPLC") {
        if (!needsValue())
            return;
        if (!numeric(value, kFewestCycles, kMostCycles, kDefaultCycles, n))
            fail(kIllegalParameter);
        else
            pass("NPLC " + q + " " + houseNumber(n));
    } else if (!q.empty() && header == q + ":RES") {
        if (!needsValue())
            return;
        // The resolution is measured against the range the meter holds now: with 100 held, 0.0003
        // is 3e-6 of it and gives 1 cycle. MIN and MAX map to opposite ends of the cycles, as in
        // configure.
        const Multimeter::Settings s = meter_->settings();
        if (value == "MIN" || value == "MAX" || value == "DEF")
            pass("NPLC " + q + " " +
                 houseNumber(value == "MIN"       ? kMostCycles
                                 : value == "MAX" ? kFewestCycles
                                                  : kDefaultCycles));
        else if (!number(value, n) || n <= 0.0)
            fail(kIllegalParameter);
        else
            pass("NPLC " + q + " " + houseNumber(cyclesFor(n / s.range[f])));
    } else if (!q.empty() && header == q + ":RANG") {
        if (!needsValue())
            return;
        // DEF stands for the largest range here, not for automatic ranging as in CONF.
        const std::vector<double> &ranges = Multimeter::ranges(f);
        if (!numeric(value, ranges.front(), ranges.back(), ranges.back(), n))
            fail(kIllegalParameter);
        else
            pass("RANG " + q + " " + real(n));
    } else if (!q.empty() && header == q + ":RANG:AUTO") {
        // OFF passes the range held at this moment as a fixed one.
        if (!onOff)
            fail(kIllegalParameter);
        else if (on)
            pass("RANG " + q + " AUTO");
        else
            pass("RANG " + q + " " + real(meter_->settings().range[f]));
    } else if (header == "TRIG:COUN") {
        if (!needsValue())
            return;
        if (!numeric(value, 1, kMostTriggers, 1, n))
            fail(kIllegalParameter);
        else
            pass("TRIG:COUN " + real(n));
    } else if (header == "TRIG:DEL") {
        if (!needsValue())
            return;
        if (!numeric(value, 0.0, kLongestDelay, 0.0, n))
            fail(kIllegalParameter);
        else
            pass("TRIG:DEL " + real(n));
    } else if (header == "TRIG:DEL:AUTO") {
        // OFF passes the held triggerDelay back as a fixed delay.
        if (!onOff)
            fail(kIllegalParameter);
        else if (on)
            pass("TRIG:DEL AUTO");
        else
            pass("TRIG:DEL " + real(meter_->settings().triggerDelay));
    } else if (header == "TRIG:SOUR") {
        static const std::map<std::string, std::string> sources = {
            {"IMM", "0"}, {"IMMEDIATE", "0"}, {"BUS", "1"}, {"EXT", "2"}, {"EXTERNAL", "2"}};
        // The result is used only after needsValue, so a missing value gives -109 and not -224.
        const auto found = sources.find(value);
        if (!needsValue())
            return;
        if (found == sources.end())
            fail(kIllegalParameter);
        else
            pass("TRIG:SOUR " + found->second);
    } else {
        fail(kUndefinedHeader);
    }
}

std::optional<std::string> ScpiMeter::handle(const std::string &message)
{
    // Any query sets this again, even one that fails, so readWithNothingToRead can tell a failed
    // query from a message without one.
    lastHadQuery_ = false;
    std::vector<std::string> path; // where a relative header of a compound message begins
    std::vector<std::string> answers;
    for (const std::string &unit : splitOutsideQuotes(message, ';')) {
        const std::string text = trim(unit);
        if (text.empty())
            continue;
        const auto blank = text.find_first_of(" \t");
        std::string head = upper(text.substr(0, blank));
        const std::string parameter = blank == std::string::npos ? std::string() : trim(text.substr(blank));
        // The mark is looked for at the end of the header, not of the unit, so VOLT:RANG? MAX is a
        // query too.
        const bool isQuery = !head.empty() && head.back() == '?';
        if (isQuery)
            head.pop_back();
        std::string header;
        // Headers with '*' neither use nor change the path: in VOLT:NPLC 1;*OPC;RANG 10 the last
        // unit is still VOLT:RANG.
        if (!head.empty() && head[0] == '*') {
            header = head + (isQuery ? "?" : "");
        } else {
            const bool absolute = !head.empty() && head[0] == ':';
            std::vector<std::string> nodes = path;
            if (absolute) {
                nodes.clear();
                head.erase(0, 1);
            }
            for (const std::string &node : splitNodes(head))
                nodes.push_back(node);
            // All nodes but the last become the path. VOLT:RANG 10;NPLC 1 makes the second unit
            // VOLT:NPLC, whereas VOLT:RANG 10;READ? makes it VOLT:READ?, which fails with -113;
            // there the sender has to write :READ?.
            path.assign(nodes.begin(), nodes.end() - 1);
            header = canonicalHeader(nodes, isQuery);
        }
        if (isQuery) {
            lastHadQuery_ = true;
            // A failed query leaves no gap in the reply; the answers of the others are still
            // joined.
            if (auto answer = query(header, parameter))
                answers.push_back(*answer);
        } else {
            command(header, parameter);
        }
    }
    if (answers.empty())
        return std::nullopt;
    std::string reply;
    for (const std::string &answer : answers)
        reply += (reply.empty() ? "" : ";") + answer;
    return reply + "\n";
}

} // namespace tv::sim
