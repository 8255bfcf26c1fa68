#include "sim/instruments/bench.h"

#include "platform/core/text.h"
#include "sim/instruments/hp3458_meter.h"
#include "sim/instruments/message_instruments.h"
#include "sim/instruments/scpi_meter.h"
#include "sim/instruments/state_paths.h"
#include "sim/instruments/tarvo_module.h"

#include <cctype>
#include <cstdio>

namespace tv::sim {

namespace {

std::string meterIdn(const MeterConfig &meter)
{
    std::string serial = meter.serial;
    if (serial.empty()) {
        char text[16];
        std::snprintf(text, sizeof text, "S%06u", static_cast<unsigned>(meter.seed % 1000000));
        serial = text;
    }
    switch (meter.kind) {
    case MeterKind::Hpe1412: return "HEWLETT-PACKARD,E1412A," + serial + ",A.01.04";
    case MeterKind::Hp3458a: return "HP3458A";
    case MeterKind::Voltra: return "KASTELINOR,VOLTRA," + serial + ",1.2";
    case MeterKind::Voltrix: return "KASTELINOR,VOLTRIX," + serial + ",2.0";
    case MeterKind::Mvoltrix: return "KASTELINOR,MVOLTRIX," + serial + ",1.1";
    }
    return serial;
}

std::unique_ptr<Multimeter> makeMeter(const MeterConfig &config, const std::shared_ptr<TarvoModule> &source)
{
    return std::make_unique<Multimeter>(config, meterIdn(config), source);
}

// Each meter in its own language: the HP meters as the real ones, the
// maker's in the house language.
std::unique_ptr<MeterLanguage> makeInstrumentMeter(const MeterConfig &config,
                                                   const std::shared_ptr<TarvoModule> &source)
{
    switch (config.kind) {
    case MeterKind::Hpe1412: return std::make_unique<ScpiMeter>(makeMeter(config, source), meterIdn(config));
    case MeterKind::Hp3458a: return std::make_unique<Hp3458Meter>(makeMeter(config, source));
    default: return std::make_unique<HouseLanguage>(makeMeter(config, source));
    }
}

std::map<int, Carrier::Mezzanine> makeMezzanines(const std::vector<MezzanineConfig> &configs,
                                                 const std::shared_ptr<TarvoModule> &source)
{
    std::map<int, Carrier::Mezzanine> mezzanines;
    for (const MezzanineConfig &m : configs) {
        Carrier::Mezzanine &mez = mezzanines[m.position];
        mez.type = m.type;
        if (m.meter)
            mez.meter = makeMeter(*m.meter, source);
    }
    return mezzanines;
}

// The names a VISA library gives crate modules by their manufacturer ID
// and kind; none for IDs and kinds it does not know.
std::string manufacturerName(int id)
{
    switch (id) {
    case 0xC5A: return "KASTELINOR";
    case 0xFFF: return "HEWLETT-PACKARD";
    default: return {};
    }
}

std::string modelName(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::Tarvo: return "TARVO";
    case ModuleKind::Hpe1412: return "E1412A";
    case ModuleKind::Voltra: return "VOLTRA";
    case ModuleKind::Voltrix: return "VOLTRIX";
    case ModuleKind::Korbus: return "KORBUS";
    default: return {};
    }
}

// A USB box names its maker and model in the first two fields of its *IDN? reply.
void namesFromIdn(const std::string &idn, Identity &id)
{
    const auto first = idn.find(',');
    if (first == std::string::npos)
        return;
    const auto second = idn.find(',', first + 1);
    id.manufacturerName = idn.substr(0, first);
    id.modelName = idn.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

Identity moduleIdentity(const CrateConfig &crate, const ModuleConfig &m)
{
    Identity id{vxiResourceName(crate, m.la),
                static_cast<ViUInt16>(crate.interfaceType),
                m.slot,
                m.manufacturer,
                m.model,
                crate.mainframeLa,
                m.la,
                {},
                manufacturerName(m.manufacturer),
                modelName(m.kind)};
    return id;
}

} // namespace

Bench::Bench(const BenchConfig &config)
{
    // Sources first: every multimeter needs the module it observes.
    std::shared_ptr<TarvoModule> source;
    for (const CrateConfig &crate : config.crates) {
        for (const ModuleConfig &m : crate.modules) {
            if (m.kind != ModuleKind::Tarvo)
                continue;
            const Identity id = moduleIdentity(crate, m);
            auto module = std::make_shared<TarvoModule>(id, m.tarvo, stateFile(config, m.tarvo.eeprom));
            if (!source)
                source = module;
            devices_.push_back(module);
        }
    }
    std::vector<std::shared_ptr<Device>> ordered;
    std::size_t nextModule = 0;
    for (const CrateConfig &crate : config.crates) {
        for (const ModuleConfig &m : crate.modules) {
            const Identity id = moduleIdentity(crate, m);
            switch (m.kind) {
            case ModuleKind::Tarvo: ordered.push_back(devices_[nextModule++]); break;
            case ModuleKind::Hpe1412:
            case ModuleKind::Voltra:
            case ModuleKind::Voltrix:
                ordered.push_back(std::make_shared<MeterInstrument>(id, makeInstrumentMeter(m.meter, source)));
                break;
            case ModuleKind::Korbus:
                ordered.push_back(std::make_shared<Carrier>(id, m.idn, makeMezzanines(m.mezzanines, source)));
                break;
            case ModuleKind::Other: ordered.push_back(std::make_shared<PlainModule>(id)); break;
            }
        }
    }
    for (const GpibMeterConfig &g : config.gpib) {
        Identity id;
        id.resource = g.resource;
        id.interfaceType = VI_INTF_GPIB;
        ordered.push_back(std::make_shared<MeterInstrument>(id, makeInstrumentMeter(g.meter, source)));
    }
    for (const BoxConfig &box : config.usb) {
        Identity id;
        id.resource = box.resource;
        id.interfaceType = VI_INTF_USB;
        namesFromIdn(box.idn, id);
        ordered.push_back(std::make_shared<Carrier>(id, box.idn, makeMezzanines(box.mezzanines, source)));
    }
    for (const BoxConfig &box : config.network) {
        Identity id;
        id.resource = box.resource;
        id.interfaceType = VI_INTF_TCPIP;
        id.tcpipAddress = box.address;
        ordered.push_back(std::make_shared<Carrier>(id, box.idn, makeMezzanines(box.mezzanines, source)));
    }
    devices_ = std::move(ordered);
}

std::vector<std::string> Bench::resources() const
{
    std::vector<std::string> names;
    for (const auto &device : devices_)
        names.push_back(device->resourceName());
    return names;
}

std::shared_ptr<Device> Bench::find(const std::string &resource) const
{
    for (const auto &device : devices_)
        if (equalsNoCase(device->resourceName(), resource))
            return device;
    return nullptr;
}

std::shared_ptr<TarvoModule> Bench::module(const std::string &resource) const
{
    return std::dynamic_pointer_cast<TarvoModule>(find(resource));
}

} // namespace tv::sim
