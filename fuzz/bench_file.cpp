// A bench file: any text is read into a bench description or refused with
// one BenchError; anything else escaping is a finding.
#include <cstdint>
#include <string>

#include "sim/instruments/bench_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        tv::sim::parseBench(text, "fuzz.yaml");
    } catch (const tv::sim::BenchError &) {
    }
    return 0;
}
