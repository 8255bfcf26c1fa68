// The process's one bench, for tests and tools (the program never names it).
//
// The bench is chosen by useBench (the program does it through the VISA
// layer's useSimulatedBench) and loaded on demand, at a viOpenDefaultRM or the
// first look-up; without a choice it is the default bench, defaultBenchPath().
// It is loaded again after useBench or resetBench(). A reload is a restart of
// every instrument: sessions to the old ones become invalid and EEPROM
// contents come back from their state files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#define TARVO_SIM_API __declspec(dllexport)
#else
#define TARVO_SIM_API __attribute__((visibility("default")))
#endif

namespace tv::sim {

// benchFile: a bench file, "none" for an empty bench, empty for the default
// bench; stateDir: the folder of every state file (only the file name of a
// module's eeprom counts), empty for where the bench file says.
TARVO_SIM_API void useBench(const std::string &benchFile, const std::string &stateDir);
// Forgets the bench now; the next VISA call loads it again.
TARVO_SIM_API void resetBench();
// The message of the last failed load ("file:line: field: problem"), empty after a good one.
TARVO_SIM_API std::string lastBenchError();
// benches/default.yaml in the data folder (tv::dataDirectory())
TARVO_SIM_API std::string defaultBenchPath();

// Test hooks: what a module's EEPROM holds and where it is kept. Empty when
// the resource is not a TARVO module of the current bench.
TARVO_SIM_API std::optional<std::uint16_t> peekEeprom(const std::string &resource, unsigned address);
TARVO_SIM_API std::optional<std::string> eepromStateFile(const std::string &resource);
// The messages a message-based instrument of the current bench received
// ("> command") and answered ("< reply"), oldest first; empty for others.
TARVO_SIM_API std::vector<std::string> messageExchanges(const std::string &resource);

} // namespace tv::sim
