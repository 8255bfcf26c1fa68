// Shared by the bench tests: a bench file per test, EEPROM state in a
// temporary folder, a virtual clock, and drivers loaded by name as the
// program loads them.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/dynlib.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace simtest {

// A bench file shipped in sim/benches.
std::string shippedBench(const std::string &name);

class BenchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Chooses file ("none" for the empty bench) with the test's state folder,
    // as the program chooses its bench, and so restarts the bench.
    void useBench(const std::string &file);
    // Writes text as a bench file in the test's folder and uses it.
    std::string useBenchText(const std::string &text, const std::string &name = "bench.yaml");
    std::string writeFile(const std::string &name, const std::string &text) const;

    std::string folder;   // the test's own temporary folder
    std::string stateDir; // the state folder the tests choose
    tv::VirtualClock clock;

private:
    std::unique_ptr<tv::ScopedClock> scopedClock_;
};

// Entry points bound by name from a driver library loaded by its logical name.
class DriverLibrary {
public:
    explicit DriverLibrary(const std::string &logicalName);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary &) = delete;
    DriverLibrary &operator=(const DriverLibrary &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    template <typename F> F entry(const char *name) const
    {
        void *address = handle_ ? tv::bindEntry(handle_, name) : nullptr;
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<F>(address);
    }

private:
    tv::LibraryHandle handle_;
};

} // namespace simtest
