#include "sim/instruments/bench_file.h"

#include "platform/core/number_text.h"
#include "platform/core/text.h"
#include "sim/instruments/random.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace tv::sim {

std::string vxiResourceName(const CrateConfig &crate, int la)
{
    return (crate.interfaceType == 3 ? "GPIB-VXI" : "VXI") + std::to_string(crate.board) + "::" + std::to_string(la) +
        "::INSTR";
}

namespace {

// Walks the document; every check failure throws with file, line and field.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void fail(const YAML::Node &at, const std::string &field, const std::string &problem) const
    {
        std::ostringstream text;
        text << file_;
        if (at.IsDefined() && at.Mark().line >= 0)
            text << ':' << at.Mark().line + 1;
        text << ": ";
        if (!field.empty())
            text << field << ": ";
        text << problem;
        throw BenchError(text.str());
    }

    // A mapping whose keys are all known and none given twice.
    void mapping(const YAML::Node &node, const std::string &field, std::initializer_list<const char *> known) const
    {
        if (!node.IsMap())
            fail(node, field, "expected a mapping of fields");
        std::set<std::string> seen;
        for (const auto &entry : node) {
            const std::string key = entry.first.Scalar();
            if (!seen.insert(key).second)
                fail(entry.first, join(field, key), "field given twice");
            if (std::none_of(known.begin(), known.end(), [&](const char *k) { return key == k; }))
                fail(entry.first, join(field, key), "unknown field");
        }
    }

    YAML::Node required(const YAML::Node &map, const std::string &field, const char *key) const
    {
        YAML::Node value = map[key];
        if (!value.IsDefined() || value.IsNull())
            fail(map, join(field, key), "missing field");
        return value;
    }

    static bool has(const YAML::Node &map, const char *key)
    {
        const YAML::Node value = map[key];
        return value.IsDefined() && !value.IsNull();
    }

    long long integer(const YAML::Node &node, const std::string &field, long long low, long long high) const
    {
        if (!node.IsScalar())
            fail(node, field, "expected an integer");
        const std::string &text = node.Scalar();
        errno = 0;
        char *end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 0);
        if (text.empty() || *end != '\0' || errno == ERANGE)
            fail(node, field, "expected an integer, got '" + text + "'");
        if (value < low || value > high)
            fail(node, field, "value " + text + " outside " + std::to_string(low) + ".." + std::to_string(high));
        return value;
    }

    std::uint64_t seed(const YAML::Node &node, const std::string &field) const
    {
        return static_cast<std::uint64_t>(integer(node, field, 0, 0x7FFFFFFFFFFFFFFFll));
    }

    double number(const YAML::Node &node, const std::string &field, double low, double high) const
    {
        if (!node.IsScalar())
            fail(node, field, "expected a number");
        const std::string &text = node.Scalar();
        const std::optional<double> value = readNumber(text);
        if (!value)
            fail(node, field, "expected a number, got '" + text + "'");
        if (*value < low || *value > high)
            fail(node, field, "value " + text + " outside " + generalText(low) + " .. " + generalText(high));
        return *value;
    }

    std::string text(const YAML::Node &node, const std::string &field) const
    {
        if (!node.IsScalar())
            fail(node, field, "expected a text");
        return node.Scalar();
    }

    void sequence(const YAML::Node &node, const std::string &field) const
    {
        if (!node.IsSequence())
            fail(node, field, "expected a list");
    }

    static std::string join(const std::string &field, const std::string &key)
    {
        return field.empty() ? key : field + "." + key;
    }
    static std::string item(const std::string &field, std::size_t index)
    {
        return field + "[" + std::to_string(index) + "]";
    }

    const std::string &file() const { return file_; }

private:
    std::string file_;
};

const std::map<std::string, ModuleKind> kModuleKinds = {
    {"tarvo", ModuleKind::Tarvo},     {"hpe1412", ModuleKind::Hpe1412}, {"voltra", ModuleKind::Voltra},
    {"voltrix", ModuleKind::Voltrix}, {"korbus", ModuleKind::Korbus},   {"other", ModuleKind::Other},
};

int defaultModel(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::Tarvo: return 0x141;
    case ModuleKind::Hpe1412: return 0x243;
    case ModuleKind::Voltra: return 0x144;
    case ModuleKind::Voltrix: return 0x164;
    case ModuleKind::Korbus: return 0x10D;
    case ModuleKind::Other: return 0;
    }
    return 0;
}

MeterConfig readMeter(const Reader &r, const YAML::Node &node, const std::string &field, MeterKind kind,
                      const std::string &resource)
{
    MeterConfig meter;
    meter.kind = kind;
    meter.seed = seedFromName(resource + "/meter");
    if (kind == MeterKind::Hp3458a)
        meter.noise = 3e-6;
    if (!node.IsDefined() || node.IsNull())
        return meter;
    r.mapping(node, field,
              {"noise", "resolution", "line_period", "overhead", "auto_trigger_delay", "voltage_input", "current_input",
               "resistance", "seed", "serial"});
    auto real = [&](const char *key, double &out, double low, double high) {
        if (Reader::has(node, key))
            out = r.number(node[key], Reader::join(field, key), low, high);
    };
    real("noise", meter.noise, 0.0, 1.0);
    real("resolution", meter.resolution, 0.0, 0.1);
    real("line_period", meter.linePeriod, 0.0, 1.0);
    real("overhead", meter.overhead, 0.0, 10.0);
    real("auto_trigger_delay", meter.autoTriggerDelay, 0.0, 10.0);
    real("voltage_input", meter.voltageInput, 1e-3, 1e15);
    real("current_input", meter.currentInput, 1e-3, 1e6);
    real("resistance", meter.resistance, 0.0, 1e9);
    if (Reader::has(node, "seed"))
        meter.seed = r.seed(node["seed"], Reader::join(field, "seed"));
    if (Reader::has(node, "serial"))
        meter.serial = r.text(node["serial"], Reader::join(field, "serial"));
    return meter;
}

std::vector<MezzanineConfig> readMezzanines(const Reader &r, const YAML::Node &list, const std::string &field,
                                            const std::string &carrier)
{
    std::vector<MezzanineConfig> result;
    if (!list.IsDefined() || list.IsNull())
        return result;
    r.sequence(list, field);
    std::set<int> positions;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const YAML::Node node = list[i];
        const std::string at = Reader::item(field, i);
        r.mapping(node, at, {"position", "type", "kind", "meter"});
        MezzanineConfig mez;
        mez.position = static_cast<int>(r.integer(r.required(node, at, "position"), at + ".position", 1, 4));
        if (!positions.insert(mez.position).second)
            r.fail(node["position"], at + ".position", "duplicate mezzanine position " + std::to_string(mez.position));
        mez.type = static_cast<int>(r.integer(r.required(node, at, "type"), at + ".type", 0, 0x7FFF));
        std::string kind = mez.type == 0x20 ? "mvoltrix" : "other";
        if (Reader::has(node, "kind"))
            kind = r.text(node["kind"], at + ".kind");
        if (kind == "mvoltrix") {
            mez.meter = readMeter(r, node["meter"], at + ".meter", MeterKind::Mvoltrix,
                                  carrier + "/" + std::to_string(mez.position));
        } else if (kind == "other") {
            if (Reader::has(node, "meter"))
                r.fail(node["meter"], at + ".meter", "field does not apply to kind other");
        } else {
            r.fail(node["kind"], at + ".kind", "unknown mezzanine kind '" + kind + "' (mvoltrix, other)");
        }
        result.push_back(mez);
    }
    return result;
}

PathErrorConfig readPathErrors(const Reader &r, const YAML::Node &node, const std::string &field)
{
    PathErrorConfig path;
    if (!node.IsDefined() || node.IsNull())
        return path;
    r.mapping(node, field, {"gain", "offset", "nonlinearity"});
    if (Reader::has(node, "gain"))
        path.gain = r.number(node["gain"], field + ".gain", -0.1, 0.1);
    if (Reader::has(node, "offset"))
        path.offset = r.number(node["offset"], field + ".offset", -1.0, 1.0);
    if (Reader::has(node, "nonlinearity"))
        path.nonlinearity = r.number(node["nonlinearity"], field + ".nonlinearity", -1.0, 1.0);
    return path;
}

ErrorConfig readErrors(const Reader &r, const YAML::Node &node, const std::string &field, const std::string &resource)
{
    ErrorConfig errors;
    errors.seed = seedFromName(resource + "/errors");
    if (!node.IsDefined() || node.IsNull())
        return errors;
    r.mapping(node, field, {"seed", "scale", "channels"});
    if (Reader::has(node, "seed"))
        errors.seed = r.seed(node["seed"], field + ".seed");
    if (Reader::has(node, "scale"))
        errors.scale = r.number(node["scale"], field + ".scale", 0.0, 100.0);
    if (Reader::has(node, "channels")) {
        const YAML::Node list = node["channels"];
        const std::string listField = field + ".channels";
        r.sequence(list, listField);
        std::set<int> seen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = Reader::item(listField, i);
            r.mapping(list[i], at, {"channel", "current", "voltage", "fine"});
            ChannelErrorConfig channel;
            channel.channel = static_cast<int>(r.integer(r.required(list[i], at, "channel"), at + ".channel", 1, 16));
            if (!seen.insert(channel.channel).second)
                r.fail(list[i]["channel"], at + ".channel",
                       "channel " + std::to_string(channel.channel) + " given twice");
            channel.current = readPathErrors(r, list[i]["current"], at + ".current");
            channel.voltage = readPathErrors(r, list[i]["voltage"], at + ".voltage");
            channel.fine = readPathErrors(r, list[i]["fine"], at + ".fine");
            errors.channels.push_back(channel);
        }
    }
    return errors;
}

TarvoConfig readTarvo(const Reader &r, const YAML::Node &node, const std::string &field, const std::string &resource)
{
    TarvoConfig tarvo;
    std::string fileName;
    for (char c : resource.substr(0, resource.rfind("::INSTR")))
        fileName += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    tarvo.eeprom = "tarvo-" + asciiLower(fileName) + ".eeprom";
    if (Reader::has(node, "eeprom")) {
        tarvo.eeprom = r.text(node["eeprom"], field + ".eeprom");
        if (tarvo.eeprom.empty() || tarvo.eeprom.back() == '/')
            r.fail(node["eeprom"], field + ".eeprom", "expected a file name");
    }
    tarvo.errors = readErrors(r, node["errors"], field + ".errors", resource);
    if (Reader::has(node, "adc")) {
        const YAML::Node adc = node["adc"];
        r.mapping(adc, field + ".adc", {"gain", "offset"});
        if (Reader::has(adc, "gain"))
            tarvo.adcGain = r.number(adc["gain"], field + ".adc.gain", 0.1, 2.0);
        if (Reader::has(adc, "offset"))
            tarvo.adcOffset = r.number(adc["offset"], field + ".adc.offset", -1.0, 1.0);
    }
    if (Reader::has(node, "self_test"))
        tarvo.selfTest = static_cast<int>(r.integer(node["self_test"], field + ".self_test", 0, 0x7FFF));
    if (Reader::has(node, "revision"))
        tarvo.revision = static_cast<int>(r.integer(node["revision"], field + ".revision", 0, 0xFFFF));
    return tarvo;
}

ModuleConfig readModule(const Reader &r, const YAML::Node &node, const std::string &field, const CrateConfig &crate)
{
    static const std::map<ModuleKind, std::vector<const char *>> kindFields = {
        {ModuleKind::Tarvo, {"eeprom", "errors", "adc", "self_test", "revision"}},
        {ModuleKind::Hpe1412, {"meter"}},
        {ModuleKind::Voltra, {"meter"}},
        {ModuleKind::Voltrix, {"meter"}},
        {ModuleKind::Korbus, {"mezzanines", "idn"}},
        {ModuleKind::Other, {}},
    };
    r.mapping(node, field,
              {"slot", "la", "kind", "manufacturer", "model", "eeprom", "errors", "adc", "self_test", "revision",
               "meter", "mezzanines", "idn"});
    ModuleConfig module;
    const std::string kindText = r.text(r.required(node, field, "kind"), field + ".kind");
    const auto kind = kModuleKinds.find(kindText);
    if (kind == kModuleKinds.end())
        r.fail(node["kind"], field + ".kind",
               "unknown kind '" + kindText + "' (tarvo, hpe1412, voltra, voltrix, korbus, other)");
    module.kind = kind->second;
    for (const auto &entry : node) {
        const std::string key = entry.first.Scalar();
        static const std::set<std::string> common = {"slot", "la", "kind", "manufacturer", "model"};
        const auto &allowed = kindFields.at(module.kind);
        if (!common.count(key) && std::none_of(allowed.begin(), allowed.end(), [&](const char *k) { return key == k; }))
            r.fail(entry.first, field + "." + key, "field does not apply to kind " + kindText);
    }
    module.slot = static_cast<int>(r.integer(r.required(node, field, "slot"), field + ".slot", -1, 12));
    module.la = static_cast<int>(r.integer(r.required(node, field, "la"), field + ".la", 0, 255));
    if (Reader::has(node, "manufacturer"))
        module.manufacturer = static_cast<int>(r.integer(node["manufacturer"], field + ".manufacturer", 0, 0xFFF));
    if (module.kind == ModuleKind::Other)
        module.model = static_cast<int>(r.integer(r.required(node, field, "model"), field + ".model", 0, 0xFFFF));
    else if (Reader::has(node, "model"))
        module.model = static_cast<int>(r.integer(node["model"], field + ".model", 0, 0xFFFF));
    else
        module.model = defaultModel(module.kind);

    const std::string resource = vxiResourceName(crate, module.la);
    switch (module.kind) {
    case ModuleKind::Tarvo: module.tarvo = readTarvo(r, node, field, resource); break;
    case ModuleKind::Hpe1412:
        module.meter = readMeter(r, node["meter"], field + ".meter", MeterKind::Hpe1412, resource);
        break;
    case ModuleKind::Voltra:
        module.meter = readMeter(r, node["meter"], field + ".meter", MeterKind::Voltra, resource);
        break;
    case ModuleKind::Voltrix:
        module.meter = readMeter(r, node["meter"], field + ".meter", MeterKind::Voltrix, resource);
        break;
    case ModuleKind::Korbus:
        module.idn = "KASTELINOR,KORBUS,C" + std::to_string(module.la) + ",1.0";
        if (Reader::has(node, "idn"))
            module.idn = r.text(node["idn"], field + ".idn");
        module.mezzanines = readMezzanines(r, node["mezzanines"], field + ".mezzanines", resource);
        break;
    case ModuleKind::Other: break;
    }
    return module;
}

CrateConfig readCrate(const Reader &r, const YAML::Node &node, const std::string &field)
{
    r.mapping(node, field, {"interface", "board", "mainframe_la", "modules"});
    CrateConfig crate;
    crate.interfaceType =
        static_cast<int>(r.integer(r.required(node, field, "interface"), field + ".interface", 0, 99));
    if (crate.interfaceType != 2 && crate.interfaceType != 3)
        r.fail(node["interface"], field + ".interface", "expected 2 (VXI) or 3 (GPIB-VXI)");
    if (Reader::has(node, "board"))
        crate.board = static_cast<int>(r.integer(node["board"], field + ".board", 0, 99));
    crate.mainframeLa =
        static_cast<int>(r.integer(r.required(node, field, "mainframe_la"), field + ".mainframe_la", 0, 255));
    const YAML::Node modules = node["modules"];
    if (!modules.IsDefined() || modules.IsNull())
        return crate;
    r.sequence(modules, field + ".modules");
    std::set<int> slots;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const std::string at = Reader::item(field + ".modules", i);
        ModuleConfig module = readModule(r, modules[i], at, crate);
        if (module.slot >= 0 && !slots.insert(module.slot).second)
            r.fail(modules[i]["slot"], at + ".slot",
                   "duplicate slot " + std::to_string(module.slot) + " in this crate");
        crate.modules.push_back(std::move(module));
    }
    return crate;
}

bool isIPv4(const std::string &text)
{
    std::istringstream in(text);
    int parts = 0;
    std::string part;
    while (std::getline(in, part, '.')) {
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) ||
            std::stoi(part) > 255)
            return false;
        ++parts;
    }
    return parts == 4 && text.back() != '.';
}

BoxConfig readBox(const Reader &r, const YAML::Node &node, const std::string &field, bool network)
{
    if (network)
        r.mapping(node, field, {"resource", "address", "idn", "mezzanines"});
    else
        r.mapping(node, field, {"resource", "idn", "mezzanines"});
    BoxConfig box;
    box.resource = r.text(r.required(node, field, "resource"), field + ".resource");
    const char *prefix = network ? "TCPIP" : "USB";
    if (!startsWithNoCase(box.resource, prefix) || !endsWithNoCase(box.resource, "::INSTR"))
        r.fail(node["resource"], field + ".resource",
               std::string("expected a resource name ") + prefix + "<n>::...::INSTR");
    box.idn = r.text(r.required(node, field, "idn"), field + ".idn");
    if (network) {
        box.address = r.text(r.required(node, field, "address"), field + ".address");
        if (!isIPv4(box.address))
            r.fail(node["address"], field + ".address", "expected an IPv4 address, got '" + box.address + "'");
    }
    box.mezzanines = readMezzanines(r, node["mezzanines"], field + ".mezzanines", box.resource);
    return box;
}

GpibMeterConfig readGpib(const Reader &r, const YAML::Node &node, const std::string &field)
{
    r.mapping(node, field, {"resource", "kind", "meter"});
    GpibMeterConfig gpib;
    gpib.resource = r.text(r.required(node, field, "resource"), field + ".resource");
    if (!startsWithNoCase(gpib.resource, "GPIB") || startsWithNoCase(gpib.resource, "GPIB-VXI") ||
        !endsWithNoCase(gpib.resource, "::INSTR"))
        r.fail(node["resource"], field + ".resource", "expected a resource name GPIB<n>::<address>::INSTR");
    const std::string kind = r.text(r.required(node, field, "kind"), field + ".kind");
    if (kind != "hp3458a")
        r.fail(node["kind"], field + ".kind", "unknown kind '" + kind + "' (hp3458a)");
    gpib.meter = readMeter(r, node["meter"], field + ".meter", MeterKind::Hp3458a, gpib.resource);
    return gpib;
}

template <typename Read> void readList(const Reader &r, const YAML::Node &root, const char *key, Read read)
{
    const YAML::Node list = root[key];
    if (!list.IsDefined() || list.IsNull())
        return;
    r.sequence(list, key);
    for (std::size_t i = 0; i < list.size(); ++i)
        read(list[i], Reader::item(key, i));
}

// Names, logical addresses and state files must each be unique on one bench.
void checkUnique(const Reader &r, const YAML::Node &root, const BenchConfig &bench)
{
    std::map<std::string, std::string> resources;
    std::map<std::string, std::string> eeproms;
    auto claim = [&](const std::string &name, const YAML::Node &at, const std::string &field) {
        const auto [it, inserted] = resources.emplace(asciiLower(name), field);
        if (!inserted)
            r.fail(at, field, "resource " + name + " already used by " + it->second);
    };
    for (std::size_t c = 0; c < bench.crates.size(); ++c) {
        const CrateConfig &crate = bench.crates[c];
        for (std::size_t m = 0; m < crate.modules.size(); ++m) {
            const ModuleConfig &module = crate.modules[m];
            const std::string field = "crates[" + std::to_string(c) + "].modules[" + std::to_string(m) + "]";
            const YAML::Node node = root["crates"][c]["modules"][m];
            claim(vxiResourceName(crate, module.la), node["la"], field + ".la");
            if (module.kind == ModuleKind::Tarvo) {
                const auto [it, inserted] = eeproms.emplace(module.tarvo.eeprom, field);
                if (!inserted)
                    r.fail(node, field + ".eeprom",
                           "state file " + module.tarvo.eeprom + " already used by " + it->second);
            }
        }
    }
    for (std::size_t i = 0; i < bench.gpib.size(); ++i)
        claim(bench.gpib[i].resource, root["gpib"][i]["resource"], "gpib[" + std::to_string(i) + "].resource");
    for (std::size_t i = 0; i < bench.usb.size(); ++i)
        claim(bench.usb[i].resource, root["usb"][i]["resource"], "usb[" + std::to_string(i) + "].resource");
    for (std::size_t i = 0; i < bench.network.size(); ++i)
        claim(bench.network[i].resource, root["network"][i]["resource"], "network[" + std::to_string(i) + "].resource");
}

} // namespace

BenchConfig parseBench(const std::string &text, const std::string &file)
{
    const Reader r(file);
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception &e) {
        std::ostringstream message;
        message << file << ':' << e.mark.line + 1 << ": " << e.msg;
        throw BenchError(message.str());
    }
    if (!root.IsDefined() || root.IsNull())
        throw BenchError(file + ": holds no bench description");
    BenchConfig bench;
    bench.file = file;
    try {
        r.mapping(root, "", {"state_dir", "crates", "gpib", "usb", "network"});
        if (Reader::has(root, "state_dir"))
            bench.stateDir = r.text(root["state_dir"], "state_dir");
        readList(r, root, "crates",
                 [&](const YAML::Node &n, const std::string &f) { bench.crates.push_back(readCrate(r, n, f)); });
        readList(r, root, "gpib",
                 [&](const YAML::Node &n, const std::string &f) { bench.gpib.push_back(readGpib(r, n, f)); });
        readList(r, root, "usb",
                 [&](const YAML::Node &n, const std::string &f) { bench.usb.push_back(readBox(r, n, f, false)); });
        readList(r, root, "network",
                 [&](const YAML::Node &n, const std::string &f) { bench.network.push_back(readBox(r, n, f, true)); });
        checkUnique(r, root, bench);
    } catch (const YAML::Exception &e) {
        std::ostringstream message;
        message << file << ':' << e.mark.line + 1 << ": " << e.msg;
        throw BenchError(message.str());
    }
    return bench;
}

BenchConfig readBenchFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw BenchError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parseBench(text.str(), path);
}

} // namespace tv::sim
