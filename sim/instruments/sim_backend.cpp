// The bench as the VISA layer's backend, and the one bench of the process.
#include "platform/core/dynlib.h"
#include "platform/visa/backend.h"
#include "sim/instruments/bench.h"
#include "sim/instruments/bench_control.h"
#include "sim/instruments/bench_file.h"
#include "sim/instruments/tarvo_module.h"

#include <cstdio>
#include <mutex>

namespace tv::sim {

namespace {

// Builds the bench when a call first needs it and drops it on a restart. The public methods take
// the mutex, and the private ones expect it to be held.
class SimBackend final : public visa::Backend {
public:
    // Only notes the choice and drops the old bench; the file is read at the next call that needs
    // the bench, so a bad file does not show here.
    void useBench(const std::string &benchFile, const std::string &stateDir) override
    {
        std::lock_guard guard(mutex_);
        benchFile_ = benchFile;
        stateDir_ = stateDir;
        restart();
    }

    ViStatus prepare() override
    {
        std::lock_guard guard(mutex_);
        ensureLoaded();
        return bench_ ? VI_SUCCESS : VI_ERROR_SYSTEM_ERROR;
    }

    // Does not load the bench. The number rises on a restart and again on the load after it: it
    // starts at 1, and the first load makes it 2.
    unsigned long generation() const override
    {
        std::lock_guard guard(mutex_);
        return generation_;
    }

    std::vector<std::string> resources() const override
    {
        std::lock_guard guard(mutex_);
        // The cast is allowed because the one instance is created non-const.
        const_cast<SimBackend *>(this)->ensureLoaded();
        return bench_ ? bench_->resources() : std::vector<std::string>{};
    }

    ViStatus open(const std::string &name, std::shared_ptr<visa::Instrument> &instrument) override
    {
        std::lock_guard guard(mutex_);
        ensureLoaded();
        // A bench that failed to load and an unknown name give the same status. The shared pointer
        // keeps an opened device alive even after a restart has dropped the bench.
        std::shared_ptr<Device> device = bench_ ? bench_->find(name) : nullptr;
        if (!device)
            return VI_ERROR_RSRC_NFOUND;
        instrument = device;
        return VI_SUCCESS;
    }

    void reset()
    {
        std::lock_guard guard(mutex_);
        restart();
    }

    // Tells of the latest load and does not start one; a restart keeps the old text until the next
    // load clears it.
    std::string lastError() const
    {
        std::lock_guard guard(mutex_);
        return error_;
    }

    std::shared_ptr<Device> device(const std::string &resource)
    {
        std::lock_guard guard(mutex_);
        ensureLoaded();
        return bench_ ? bench_->find(resource) : nullptr;
    }

    std::shared_ptr<TarvoModule> module(const std::string &resource)
    {
        std::lock_guard guard(mutex_);
        ensureLoaded();
        return bench_ ? bench_->module(resource) : nullptr;
    }

private:
    void restart()
    {
        bench_.reset();
        loaded_ = false;
        ++generation_;
    }

    void ensureLoaded()
    {
        if (loaded_)
            return;
        // A failed load is not retried until the next restart, so its message
        // is printed once.
        loaded_ = true;
        ++generation_;
        error_.clear();
        try {
            // If this throws, bench_ stays empty, as restart left it, and the callers test for
            // that.
            bench_ = std::make_unique<Bench>(readConfig());
        } catch (const std::exception &e) {
            error_ = e.what();
            std::fprintf(stderr, "simulated bench: %s\n", error_.c_str());
        }
    }

    BenchConfig readConfig() const
    {
        BenchConfig config;
        if (benchFile_ != "none")
            config = readBenchFile(benchFile_.empty() ? defaultBenchPath() : benchFile_);
        // Set after the file is read, since the assignment above replaces the whole configuration.
        config.stateOverride = stateDir_;
        return config;
    }

    // Mutable so that const methods can lock it, and recursive so that a thread already holding it
    // may enter again.
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<Bench> bench_;
    bool loaded_ = false;
    std::string benchFile_;
    std::string stateDir_;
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

// Keeps the chosen bench file and state directory, so the next use builds from the same choice.
void resetBench() { backend().reset(); }

void useBench(const std::string &benchFile, const std::string &stateDir) { backend().useBench(benchFile, stateDir); }

std::string lastBenchError() { return backend().lastError(); }

std::string defaultBenchPath() { return dataDirectory() + "/benches/default.yaml"; }

std::optional<std::uint16_t> peekEeprom(const std::string &resource, unsigned address)
{
    const auto module = backend().module(resource);
    // The address is checked before it indexes the contents; a missing module gives the same empty
    // result.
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

std::vector<std::string> messageExchanges(const std::string &resource)
{
    const auto device = backend().device(resource);
    return device ? device->exchanges() : std::vector<std::string>{};
}

} // namespace tv::sim

// C linkage keeps the symbol's name unmangled, and default visibility exports it even from a
// library built with hidden symbols. The caller must not delete the backend.
extern "C" __attribute__((visibility("default"))) tv::visa::Backend *tarvo_visa_backend()
{
    return &tv::sim::backend();
}
