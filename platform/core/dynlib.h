// Loading driver libraries by the logical names the program asks for
// ("hpe1412_32.dll", "korbus_32.dll", ...).
//
// The rule, in one place: a trailing ".dll" (any letter case) becomes ".so",
// any other name gets ".so" appended unless it already ends so; the file is
// looked for in each folder of TARVO_DRIVER_PATH (colon-separated, in order),
// then in the folder of the running program. Names holding a '/' are refused.
#pragma once

#include <string>

namespace tv {

using LibraryHandle = void *;

// The file name a logical name maps to ("hpe1412_32.dll" -> "hpe1412_32.so").
std::string libraryFileName(const std::string &logicalName);
// Full path of the first existing candidate, empty when none exists.
std::string findLibrary(const std::string &logicalName);
// nullptr when the library is missing or cannot be loaded (see lastLibraryError).
LibraryHandle loadLibrary(const std::string &logicalName);
// nullptr when the entry point is missing.
void *bindEntry(LibraryHandle library, const char *name);
void freeLibrary(LibraryHandle library);
std::string lastLibraryError();
// Folder of the running executable.
std::string programDirectory();

} // namespace tv
