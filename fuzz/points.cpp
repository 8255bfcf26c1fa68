// The points file as the program reads it at start-up: through LoadPoints,
// from a file in the working folder.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "panel/verification/verification.h"

namespace {

const std::string &scratchFile()
{
    static const std::string path = "/tmp/fuzz_points_" + std::to_string(::getpid()) + ".ini";
    return path;
}

void expectSound(int count, const double *points)
{
    if (count < 0 || count > 256)
        std::abort();
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(points[i]))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::FILE *f = std::fopen(scratchFile().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    LoadPoints(scratchFile().c_str());
    std::remove(scratchFile().c_str());
    expectSound(points_I, point_I);
    expectSound(points_U, point_U);
    for (double limit : {MaxDeltaU_2, MaxDeltaU_10, MaxDeltaI})
        if (!std::isfinite(limit))
            std::abort();
    return 0;
}
