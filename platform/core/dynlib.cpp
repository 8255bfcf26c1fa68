#include "platform/core/dynlib.h"

#include "platform/core/environment.h"
#include "platform/core/text.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace tv {

namespace {

thread_local std::string lastError;

bool driverFoldersChosen = false;
std::string chosenDriverFolders;
bool plugAndPlayFirst = false;

constexpr const char *kInstalledLibraries = "/../" TARVO_INSTALL_LIBDIR;
constexpr const char *kInstalledData = "/../share/tarvo";

bool isRegularFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> searchFolders()
{
    std::vector<std::string> folders;
    std::optional<std::string> path = environment("TARVO_DRIVER_PATH");
    if (driverFoldersChosen)
        path = chosenDriverFolders;
    if (path) {
        std::string_view rest = *path;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto folder = rest.substr(0, colon);
            if (!folder.empty())
                folders.emplace_back(folder);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (plugAndPlayFirst)
        for (std::string &folder : plugAndPlayFolders())
            folders.push_back(std::move(folder));
    const std::string own = programDirectory();
    if (!own.empty()) {
        folders.push_back(own);
        folders.push_back(own + kInstalledLibraries);
    }
    return folders;
}

} // namespace

std::string libraryFileName(const std::string &logicalName)
{
    if (endsWithNoCase(logicalName, ".dll"))
        return logicalName.substr(0, logicalName.size() - 4) + ".so";
    if (logicalName.size() >= 3 && logicalName.compare(logicalName.size() - 3, 3, ".so") == 0)
        return logicalName;
    return logicalName + ".so";
}

std::string findLibrary(const std::string &logicalName)
{
    // A logical name is a bare file name; anything else could reach outside
    // the driver folders.
    if (logicalName.empty() || logicalName.find('/') != std::string::npos)
        return {};
    const std::string fileName = libraryFileName(logicalName);
    for (const std::string &folder : searchFolders()) {
        std::string candidate = folder;
        candidate += '/';
        candidate += fileName;
        if (isRegularFile(candidate))
            return candidate;
    }
    return {};
}

LibraryHandle loadLibrary(const std::string &logicalName)
{
    if (logicalName.empty() || logicalName.find('/') != std::string::npos) {
        lastError = "library name \"" + logicalName + "\" is not a plain file name";
        return nullptr;
    }
    const std::string path = findLibrary(logicalName);
    if (path.empty()) {
        lastError =
            "library \"" + logicalName + "\" (" + libraryFileName(logicalName) + ") not found in the driver folders";
        return nullptr;
    }
    LibraryHandle handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = ::dlerror();
        lastError = "cannot load " + path + ": " + (reason ? reason : "unknown reason");
        return nullptr;
    }
    lastError.clear();
    return handle;
}

void *bindEntry(LibraryHandle library, const char *name)
{
    if (!library || !name || !*name) {
        lastError = "no library or no entry point name given";
        return nullptr;
    }
    ::dlerror();
    void *entry = ::dlsym(library, name);
    if (!entry) {
        const char *reason = ::dlerror();
        lastError = std::string("entry point \"") + name + "\" not found" +
            (reason ? std::string(": ") + reason : std::string());
        return nullptr;
    }
    lastError.clear();
    return entry;
}

void freeLibrary(LibraryHandle library)
{
    if (library)
        ::dlclose(library);
}

std::string lastLibraryError() { return lastError; }

std::string programDirectory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            const auto slash = path.rfind('/');
            if (slash == std::string::npos)
                return {};
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string dataDirectory()
{
    std::string own = programDirectory();
    struct stat info {};
    std::string installed = own + kInstalledData;
    if (!own.empty() && ::stat(installed.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return installed;
    return own;
}

void useDriverFolders(const std::string &folders)
{
    driverFoldersChosen = true;
    chosenDriverFolders = folders;
}

std::vector<std::string> plugAndPlayFolders()
{
    std::vector<std::string> roots;
    if (const auto root = environment("VXIPNPPATH"); root && !root->empty())
        roots.push_back(*root);
    roots.emplace_back("/opt/vxipnp");
    roots.emplace_back("/usr/local/vxipnp");
    std::vector<std::string> folders;
    for (const std::string &root : roots) {
        folders.push_back(root + "/linux64/bin");
        folders.push_back(root + "/linux/bin");
    }
    return folders;
}

void preferPlugAndPlayDrivers(bool prefer) { plugAndPlayFirst = prefer; }

std::string libraryPath(LibraryHandle library)
{
    link_map *map = nullptr;
    if (!library || ::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return map->l_name;
}

} // namespace tv
