#include "tests/gauge/fake_driver.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace fake {

std::vector<std::string> calls;
std::map<std::string, ViStatus> statuses;
std::map<std::string, ViSession> sessions;
std::string message;
bool unterminated = false;
double reading = 0.0;

void reset()
{
    calls.clear();
    statuses.clear();
    sessions.clear();
    message.clear();
    unterminated = false;
    reading = 0.0;
}

void installAll()
{
#define TARVO_DMM_POINTER(name) install<#name>(p_##name);
#define TARVO_DMM_POINTER_AS(name, alias) install<#name>(alias);
#include "panel/driver_binding/dmm_entries.inc"
#undef TARVO_DMM_POINTER
#undef TARVO_DMM_POINTER_AS
}

void installFamily(const std::string &prefix)
{
#define TARVO_DMM_POINTER(name)                                                                                        \
    if (std::string_view(#name).starts_with(prefix))                                                                   \
        install<#name>(p_##name);
#define TARVO_DMM_POINTER_AS(name, alias)                                                                              \
    if (std::string_view(#name).starts_with(prefix))                                                                   \
        install<#name>(alias);
#include "panel/driver_binding/dmm_entries.inc"
#undef TARVO_DMM_POINTER
#undef TARVO_DMM_POINTER_AS
}

void clearLayer()
{
#define TARVO_DMM_POINTER(name) p_##name = nullptr;
#define TARVO_DMM_POINTER_AS(name, alias) alias = nullptr;
#include "panel/driver_binding/dmm_entries.inc"
#undef TARVO_DMM_POINTER
#undef TARVO_DMM_POINTER_AS
    viHP1412 = viHP3458 = viDMM = viDMM1 = viM_DMM1 = viNM = 0;
    hp1412 = nullptr;
    dmm = nullptr;
    dmmStatus = 0;
}

std::vector<std::pair<std::string, bool>> pointerStates()
{
    return {
#define TARVO_DMM_POINTER(name) {#name, p_##name != nullptr},
#define TARVO_DMM_POINTER_AS(name, alias) {#name, (alias) != nullptr},
#include "panel/driver_binding/dmm_entries.inc"
#undef TARVO_DMM_POINTER
#undef TARVO_DMM_POINTER_AS
    };
}

std::vector<std::string> callsOf(const std::string &prefix)
{
    std::vector<std::string> found;
    for (const std::string &call : calls)
        if (call.starts_with(prefix))
            found.push_back(call);
    return found;
}

void record(const char *entry, const std::vector<std::string> &args)
{
    std::string call = std::string(entry) + "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        call += (i ? "," : "") + args[i];
    calls.push_back(call + ")");
}

std::string describe(const char *text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

std::string describe(char *) { return "&"; }

std::string describe(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string describe(const void *pointer) { return pointer ? "&" : "null"; }

void fill(const char *entry, ViSession *session)
{
    const auto found = sessions.find(entry);
    *session = found == sessions.end() ? 0 : found->second;
}

void fill(const char *, ViReal64 *value) { *value = reading; }

void fill(const char *, ViInt32 *count) { *count = 1; }

void fill(const char *, char *buffer)
{
    std::memcpy(buffer, message.data(), message.size());
    if (!unterminated)
        buffer[message.size()] = '\0';
}

ViStatus statusOf(const char *entry)
{
    const auto found = statuses.find(entry);
    return found == statuses.end() ? 0 : found->second;
}

} // namespace fake
