// Binding the multimeter and carrier driver libraries by name, family by
// family: the multimeter layer and discovery (which asks carriers for their
// mezzanines) share these pointers.
#pragma once

#include "interfaces/hp3458a.h"
#include "interfaces/hpe1412.h"
#include "interfaces/korbus.h"
#include "interfaces/mvoltrix.h"
#include "interfaces/voltra.h"
#include "interfaces/voltrix.h"

// Entry-point pointers, null until their family is bound. The macros take
// names, not expressions: nothing to parenthesise.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TARVO_DMM_POINTER(name) extern decltype(&name) p_##name;
#define TARVO_DMM_POINTER_AS(name, alias) extern decltype(&name) alias;
#include "panel/driver_binding/dmm_entries.inc"
#undef TARVO_DMM_POINTER
#undef TARVO_DMM_POINTER_AS
// NOLINTEND(bugprone-macro-parentheses)

// Binds every entry point of the family with this model code (or selector):
// 0 when bound, or for a code of no family; -1 when the library does not load
// (pointers untouched) or lacks an entry (the family's pointers all null).
int loadLibs(int selector);
// Clears every entry pointer and releases the libraries they pointed into.
void unbindAllLibs();
