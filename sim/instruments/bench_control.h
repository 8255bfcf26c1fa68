// The process's one bench, for tests and tools (the program never names it).
//
// The bench is loaded on demand, at a viOpenDefaultRM or the first look-up,
// from the file TARVO_BENCH names ("none": an empty bench; unset: the default
// bench beside the program, benches/default.yaml). It is loaded again when
// TARVO_BENCH, TARVO_STATE_DIR, XDG_STATE_HOME or HOME changed since, or
// after resetBench(). A reload is a restart of every instrument: sessions to
// the old ones become invalid and EEPROM contents come back from their state
// files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#if defined(_WIN32)
#define TARVO_SIM_API __declspec(dllexport)
#else
#define TARVO_SIM_API __attribute__((visibility("default")))
#endif

namespace tv::sim {

// Forgets the bench now; the next VISA call loads it again.
TARVO_SIM_API void resetBench();
// The message of the last failed load ("file:line: field: problem"), empty after a good one.
TARVO_SIM_API std::string lastBenchError();
// <program folder>/benches/default.yaml
TARVO_SIM_API std::string defaultBenchPath();

// Test hooks: what a module's EEPROM holds and where it is kept. Empty when
// the resource is not a TARVO module of the current bench.
TARVO_SIM_API std::optional<std::uint16_t> peekEeprom(const std::string &resource, unsigned address);
TARVO_SIM_API std::optional<std::string> eepromStateFile(const std::string &resource);

} // namespace tv::sim
