// Instants as text that sorts across benches: ISO 8601 local date and time
// with the bench's offset from UTC, so that jobs stored from different time
// zones, or either side of a clock change, can be put in the order they
// were made, while each still reads in its own bench's time.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// "2026-12-18T11:54:21+03:00": the instant in the process's time zone.
std::string instantText(std::time_t instant);

// Seconds since the epoch of such a text; one without an offset (as stored
// before offsets were) is read as UTC. Nothing for text that is no instant.
std::optional<long long> instantSeconds(std::string_view text);

} // namespace tv
