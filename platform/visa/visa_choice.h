// Which VISA answers the calls of the program and its drivers, chosen once
// by the program at start, before its first VISA call: our own session layer
// over the simulated bench (the default), or the system's VISA library,
// loaded by name and given every call.
#pragma once

#include <string>
#include <vector>

namespace tv::visa {

// The names tried in order when the system VISA is asked for without a path.
const std::vector<std::string> &systemVisaNames();

// The simulated bench: see Backend::useBench.
void useSimulatedBench(const std::string &benchFile, const std::string &stateDir);

// library: a file path, or empty for the names above. Every entry point is
// looked up once, here. On failure message names the library or the missing
// entry point, and every VISA call fails from then on (no instrument is found).
// On success message is empty, or a note for the terminal (see loadSystemVisa).
bool useSystemVisa(const std::string &library, std::string &message);

} // namespace tv::visa
