#include "benchmarks/calibration/register_module.h"

#include <memory>
#include <string>
#include <vector>

#include "math/tarvo_math/tarvo_math.h"
#include "panel/calibration/calibration.h"
#include "platform/visa/backend.h"

namespace calibbench {

namespace {

const char kResource[] = "VXI0::8::INSTR";
std::uint64_t accesses = 0;

class RegisterModule : public tv::visa::Instrument {
public:
    std::string resourceName() const override { return kResource; }
    ViStatus getAttribute(ViAttr, void *) override { return VI_ERROR_NSUP_ATTR; }
    ViStatus in16(ViUInt16, ViBusAddress, ViUInt16 *value) override
    {
        ++accesses;
        *value = 0x0100;
        return VI_SUCCESS;
    }
    ViStatus out16(ViUInt16, ViBusAddress, ViUInt16) override
    {
        ++accesses;
        return VI_SUCCESS;
    }
};

class OneModule : public tv::visa::Backend {
public:
    ViStatus prepare() override { return VI_SUCCESS; }
    unsigned long generation() const override { return 1; }
    std::vector<std::string> resources() const override { return {kResource}; }
    ViStatus open(const std::string &name, std::shared_ptr<tv::visa::Instrument> &instrument) override
    {
        if (name != kResource)
            return VI_ERROR_RSRC_NFOUND;
        instrument = module_;
        return VI_SUCCESS;
    }

private:
    std::shared_ptr<RegisterModule> module_ = std::make_shared<RegisterModule>();
};

OneModule backend;
ViSession rm = 0;

} // namespace

ViSession openRegisterModule(benchmark::State &state)
{
    tv::visa::setBackend(&backend);
    ViSession session = 0;
    if (viOpenDefaultRM(&rm) < 0 || viOpen(rm, kResource, VI_NULL, 0, &session) < 0) {
        state.SkipWithError("no session to the register module");
        return 0;
    }
    return session;
}

void closeRegisterModule()
{
    tv::visa::setBackend(nullptr);
    rm = 0;
}

std::uint64_t registerAccesses() { return accesses; }

ViStatus writeFullImage(ViSession session)
{
    static const std::vector<std::uint16_t> image(CALC_IMAGE_WORDS, 0x5AA5);
    return writeFlash(session, image.data(), CALC_IMAGE_WORDS);
}

} // namespace calibbench
