// Discovery over resources whose attributes and identification replies come
// from the fuzzer: every kept record holds terminated texts, and the table
// never overflows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "panel/si/si.h"
#include "tests/si/fake_visa.h"

namespace {

const ViUInt16 interfaceTypes[] = {VI_INTF_VXI, VI_INTF_GPIB_VXI, VI_INTF_USB, VI_INTF_TCPIP, VI_INTF_GPIB};

fakevisa::Resource resourceFrom(FuzzedDataProvider &in, std::size_t index)
{
    fakevisa::Resource r;
    r.name = in.ConsumeBool() ? in.ConsumeRandomLengthString(200)
                              : "USB0::0x0C5A::0x1004::" + std::to_string(index) + "::INSTR";
    r.intfType = in.PickValueInArray(interfaceTypes);
    r.slot = in.ConsumeIntegral<ViInt16>();
    r.manufacturer = in.ConsumeBool() ? ViUInt16{0xC5A} : in.ConsumeIntegral<ViUInt16>();
    r.crateLA = in.ConsumeIntegral<ViInt16>();
    r.la = in.ConsumeIntegral<ViInt16>();
    r.model = in.ConsumeIntegral<ViUInt16>();
    r.ip = in.ConsumeRandomLengthString(300);
    r.idnReply = (in.ConsumeBool() ? "KASTELINOR,KORBUS," : "") + in.ConsumeRandomLengthString(600);
    return r;
}

template <std::size_t N> void expectTerminated(const char (&text)[N])
{
    if (std::memchr(text, '\0', N) == nullptr)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<fakevisa::Resource> resources;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 300);
    for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i)
        resources.push_back(resourceFrom(in, i));

    std::memset(Instruments, 0, sizeof Instruments);
    fakevisa::Backend backend(std::move(resources));
    const int found = FindVISAinstruments();
    if (found > MAX_INSTRUMENTS)
        std::abort();
    for (int i = 0; i < found; ++i) {
        const InstrRecord &r = Instruments[i];
        expectTerminated(r.Address);
        expectTerminated(r.Description);
        expectTerminated(r.Serial);
        expectTerminated(r.Firmware);
    }
    return 0;
}
