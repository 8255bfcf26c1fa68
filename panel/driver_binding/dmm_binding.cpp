// Binding the multimeter and carrier driver libraries by name.
#include "panel/driver_binding/dmm_binding.h"

#include <iostream>
#include <string_view>

#include "platform/core/dynlib.h"

// The macros take names, not expressions: nothing to parenthesise.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TARVO_DMM_POINTER(name) decltype(&name) p_##name = nullptr;
#define TARVO_DMM_POINTER_AS(name, alias) decltype(&name) alias = nullptr;
#include "panel/driver_binding/dmm_entries.inc"
#undef TARVO_DMM_POINTER
#undef TARVO_DMM_POINTER_AS

namespace {

// One bindable entry: its exported name and how to store an address into
// the pointer that holds it (a null address clears it).
struct Entry {
    const char *name;
    void (*store)(void *address);
};

#define TARVO_DMM_POINTER_AS(name, alias)                                                                              \
    {#name, [](void *address) { alias = reinterpret_cast<decltype(alias)>(address); }},
#define TARVO_DMM_POINTER(name) TARVO_DMM_POINTER_AS(name, p_##name)
constexpr Entry entries[] = {
#include "panel/driver_binding/dmm_entries.inc"
};
#undef TARVO_DMM_POINTER
#undef TARVO_DMM_POINTER_AS
// NOLINTEND(bugprone-macro-parentheses)

struct Family {
    int selector;
    const char *library;
    std::string_view prefix; // every entry of the family begins with it
};

constexpr std::size_t familyCount = 6;
constexpr Family families[familyCount] = {
    {hpe1412_MODEL_CODE, "hpe1412_32.dll", "hpe1412_"},    {hp3458a_SELECTOR, "hp3458a.dll", "hp3458a_"},
    {voltra_MODEL_CODE, "voltra.dll", "voltra_"},          {voltrix_MODEL_CODE, "voltrix.dll", "voltrix_"},
    {MVOLTRIX_MODEL_CODE, "mvoltrix_32.dll", "mvoltrix_"}, {KORBUS_CRATE_MODEL_CODE, "korbus_32.dll", "korbus_"},
};

bool belongsTo(const Entry &entry, const Family &family)
{
    return std::string_view(entry.name).starts_with(family.prefix);
}

void clearFamily(const Family &family)
{
    for (const Entry &entry : entries)
        if (belongsTo(entry, family))
            entry.store(nullptr);
}

// The library each family's pointers point into, by the index in families.
tv::LibraryHandle boundLibraries[familyCount] = {};

// No pointer may keep an address inside a library we release.
void unbind(const Family &family)
{
    clearFamily(family);
    tv::LibraryHandle &bound = boundLibraries[&family - families];
    if (bound)
        tv::freeLibrary(bound);
    bound = nullptr;
}

} // namespace

void unbindAllLibs()
{
    for (const Family &family : families)
        unbind(family);
}

int loadLibs(int selector)
{
    const Family *family = nullptr;
    for (const Family &candidate : families)
        if (candidate.selector == selector)
            family = &candidate;
    if (!family)
        return 0;

    tv::LibraryHandle library = tv::loadLibrary(family->library);
    if (!library)
        return -1;

    for (const Entry &entry : entries) {
        if (!belongsTo(entry, *family))
            continue;
        void *address = tv::bindEntry(library, entry.name);
        if (!address) {
            tv::freeLibrary(library);
            unbind(*family);
            return -1;
        }
        entry.store(address);
    }
    // The pointers now hold this load's addresses; an earlier load of the
    // family is released (the same library only loses a reference).
    tv::LibraryHandle &bound = boundLibraries[family - families];
    if (bound)
        tv::freeLibrary(bound);
    else // a maker's driver or ours: the operator sees which
        std::cout << "Driver " << family->library << ": " << tv::libraryPath(library) << std::endl;
    bound = library;
    return 0;
}
