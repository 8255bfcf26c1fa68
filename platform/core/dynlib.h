// Loading driver libraries by the logical names the program asks for
// ("hpe1412_32.dll", "korbus_32.dll", ...).
//
// The rule, in one place: a trailing ".dll" (any letter case) becomes ".so",
// any other name gets ".so" appended unless it already ends so; the file is
// looked for in each folder of TARVO_DRIVER_PATH (colon-separated, in order),
// (or in the folders useDriverFolders chose instead), then, on a real bench
// (preferPlugAndPlayDrivers), in the instrument-driver folders of a
// VXIplug&play installation (plugAndPlayFolders), then in the folder of the
// running program, then in the installed library folder beside it
// (<program folder>/../lib/<multiarch>/tarvo, or ../lib/tarvo where there is no
// multiarch folder). The first file found is loaded. Names
// holding a '/' are refused.
#pragma once

#include <string>
#include <vector>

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
// Where the program's data files are: the installed share folder beside the
// program (<program folder>/../share/tarvo) when it exists, else the
// program's own folder (a build tree).
std::string dataDirectory();
// Folders (colon-separated) searched before the program's own, in place of
// TARVO_DRIVER_PATH; chosen once at start.
void useDriverFolders(const std::string &folders);
// The instrument-driver folders of a Linux VXIplug&play installation, 64-bit
// ones first: $VXIPNPPATH/linux64/bin and $VXIPNPPATH/linux/bin when that
// variable is set, then /opt/vxipnp and /usr/local/vxipnp, each with
// linux64/bin and linux/bin.
std::vector<std::string> plugAndPlayFolders();
// Whether the maker's drivers in plugAndPlayFolders come before the
// program's own; chosen once at start (off: the simulated bench).
void preferPlugAndPlayDrivers(bool prefer);
// The file a loaded library came from.
std::string libraryPath(LibraryHandle library);

} // namespace tv
