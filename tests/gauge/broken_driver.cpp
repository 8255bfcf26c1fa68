// A driver library with every entry point of every family but one per family:
// the build renames the missing one away. Nothing here is ever called.
#define TARVO_DMM_POINTER(name)                                                                                        \
    extern "C" int name() { return 0; }
#define TARVO_DMM_POINTER_AS(name, alias) TARVO_DMM_POINTER(name)
#include "panel/driver_binding/dmm_entries.inc"
