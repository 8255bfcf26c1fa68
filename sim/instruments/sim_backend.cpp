// The bench as the VISA layer's backend, and the one bench of the process.
#include "platform/core/dynlib.h"
#include "platform/core/environment.h"
#include "platform/visa/backend.h"
#include "sim/instruments/bench.h"
#include "sim/instruments/bench_control.h"
#include "sim/instruments/bench_file.h"
#include "sim/instruments/tarvo_module.h"

#include <cstdio>
#include <mutex>

namespace tv::sim {

namespace {

std::string environment(const char *name)
{
    return tv::environment(name).value_or("\x01unset");
}

// Everything that decides which bench and which state files a load gives.
std::string environmentKey()
{
    return environment("TARVO_BENCH") + '\n' + environment("TARVO_STATE_DIR") + '\n' +
           environment("XDG_STATE_HOME") + '\n' + environment("HOME");
}

class SimBackend final : public visa::Backend {
public:
    ViStatus prepare() override
    {
        std::lock_guard guard(mutex_);
        ensureLoaded();
        return bench_ ? VI_SUCCESS : VI_ERROR_SYSTEM_ERROR;
    }

    unsigned long generation() const override
    {
        std::lock_guard guard(mutex_);
        return generation_;
    }

    std::vector<std::string> resources() const override
    {
        std::lock_guard guard(mutex_);
        const_cast<SimBackend *>(this)->ensureLoaded();
        return bench_ ? bench_->resources() : std::vector<std::string>{};
    }

    ViStatus open(const std::string &name, std::shared_ptr<visa::Instrument> &instrument) override
    {
        std::lock_guard guard(mutex_);
        ensureLoaded();
        std::shared_ptr<Device> device = bench_ ? bench_->find(name) : nullptr;
        if (!device)
            return VI_ERROR_RSRC_NFOUND;
        instrument = device;
        return VI_SUCCESS;
    }

    void reset()
    {
        std::lock_guard guard(mutex_);
        bench_.reset();
        loaded_ = false;
        ++generation_;
    }

    std::string lastError() const
    {
        std::lock_guard guard(mutex_);
        return error_;
    }

    std::shared_ptr<TarvoModule> module(const std::string &resource)
    {
        std::lock_guard guard(mutex_);
        ensureLoaded();
        return bench_ ? bench_->module(resource) : nullptr;
    }

private:
    void ensureLoaded()
    {
        const std::string key = environmentKey();
        if (loaded_ && key == key_)
            return;
        // A failed load is not retried for the same environment, so its
        // message is printed once.
        loaded_ = true;
        key_ = key;
        ++generation_;
        bench_.reset();
        error_.clear();
        try {
            bench_ = std::make_unique<Bench>(readConfig());
        } catch (const std::exception &e) {
            error_ = e.what();
            std::fprintf(stderr, "simulated bench: %s\n", error_.c_str());
        }
    }

    static BenchConfig readConfig()
    {
        const std::string chosen = tv::environment("TARVO_BENCH").value_or("");
        if (chosen == "none")
            return BenchConfig{};
        return readBenchFile(chosen.empty() ? defaultBenchPath() : chosen);
    }

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<Bench> bench_;
    bool loaded_ = false;
    std::string key_;
    std::string error_;
    unsigned long generation_ = 1;
};

SimBackend &backend()
{
    // Lives as long as the process: the VISA layer may call it during exit.
    static SimBackend *instance = new SimBackend;
    return *instance;
}

} // namespace

void resetBench() { backend().reset(); }

std::string lastBenchError() { return backend().lastError(); }

std::string defaultBenchPath() { return programDirectory() + "/benches/default.yaml"; }

std::optional<std::uint16_t> peekEeprom(const std::string &resource, unsigned address)
{
    const auto module = backend().module(resource);
    if (!module || address >= MicrowireEeprom::kWords)
        return std::nullopt;
    return module->eeprom().contents()[address];
}

std::optional<std::string> eepromStateFile(const std::string &resource)
{
    const auto module = backend().module(resource);
    if (!module)
        return std::nullopt;
    return module->stateFile();
}

} // namespace tv::sim

extern "C" __attribute__((visibility("default"))) tv::visa::Backend *tarvo_visa_backend()
{
    return &tv::sim::backend();
}
