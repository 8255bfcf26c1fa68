// A recording stand-in for every multimeter and carrier entry point, put
// straight into the layer's pointers, so the layer's own rules (order of
// kinds, arguments, statuses examined or not) are seen call by call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "panel/gauge/gauge.h"

namespace fake {

// "entry(arg,arg,...)": numbers as passed, texts quoted, out-pointers as "&".
extern std::vector<std::string> calls;
// Status each entry returns; 0 when not listed.
extern std::map<std::string, ViStatus> statuses;
// Session an init entry writes; 0 when not listed (a failed open).
extern std::map<std::string, ViSession> sessions;
// What an error_message entry writes: these bytes, with no terminator added
// when unterminated is set.
extern std::string message;
extern bool unterminated;
// What a reading entry writes.
extern double reading;

void reset();
// Every pointer of the layer to the recording stand-in.
void installAll();
// The pointers of one family (entries starting with prefix) to the stand-in.
void installFamily(const std::string &prefix);
// Every pointer of the layer to null, every session closed.
void clearLayer();
// Every entry point of the layer by exported name, with whether its pointer is set.
std::vector<std::pair<std::string, bool>> pointerStates();
// The calls whose entry name starts with prefix.
std::vector<std::string> callsOf(const std::string &prefix);

template <std::size_t N> struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
};

void record(const char *entry, const std::vector<std::string> &args);
std::string describe(const char *text);
std::string describe(char *buffer);
std::string describe(double value);
std::string describe(const void *pointer);
template <typename T>
requires std::is_integral_v<T> std::string describe(T value) { return std::to_string(value); }

void fill(const char *entry, ViSession *session);
void fill(const char *entry, ViReal64 *value);
void fill(const char *entry, ViInt32 *count);
void fill(const char *entry, char *buffer);
template <typename T> void fill(const char *, T) {}

ViStatus statusOf(const char *entry);

template <Name N, typename... Args> ViStatus entry(Args... args)
{
    record(N.text, {describe(args)...});
    (fill(N.text, args), ...);
    return statusOf(N.text);
}

template <Name N, typename... Args> void install(ViStatus (*&pointer)(Args...)) { pointer = &entry<N, Args...>; }

} // namespace fake
