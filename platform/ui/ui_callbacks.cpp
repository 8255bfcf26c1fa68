// The program's callbacks by the names the panel file gives them, and their
// binding to the controls and menus that name them.
#include "platform/ui/ui_internal.h"

#include <map>
#include <string>

namespace ui {

namespace {

// Two tables, one for controls and one for menus, map a callback name to a function and its data
// pointer. The register functions fill them; the bind functions look a name up later and copy the
// pair out, so a name must be registered before anything that uses it is bound.
template <typename Callback> struct Registered {
    Callback fn = nullptr;
    void *data = nullptr;
};

std::map<std::string, Registered<CtrlCallback>> &ctrlCallbacks()
{
    // Built on the first call, so registering works even from another file's static initialiser.
    static std::map<std::string, Registered<CtrlCallback>> m;
    return m;
}

std::map<std::string, Registered<MenuCallback>> &menuCallbacks()
{
    static std::map<std::string, Registered<MenuCallback>> m;
    return m;
}

} // namespace

void registerCallback(const std::string &n, CtrlCallback fn, void *callbackData)
{
    // A second registration under the same name replaces the first, but controls already bound
    // keep the old pair.
    ctrlCallbacks()[n] = {fn, callbackData};
}
void registerMenuCallback(const std::string &n, MenuCallback fn, void *callbackData)
{
    menuCallbacks()[n] = {fn, callbackData};
}

namespace detail {

int bindCallback(const char *fn, const Panel *p, Control *c)
{
    if (c->callbackName.empty()) {
        c->callback = nullptr;
        c->callbackData = nullptr;
        return 0;
    }
    auto it = ctrlCallbacks().find(c->callbackName);
    // Returns before touching the control, so a failed lookup leaves its former callback in place.
    if (it == ctrlCallbacks().end())
        return setError(UIE_NO_CALLBACK,
                        std::string(fn) + ": callback " + c->callbackName + " of " + name(p, c) + " is not registered");
    c->callback = it->second.fn;
    c->callbackData = it->second.data;
    return 0;
}

int bindMenuCallback(const std::string &callbackName, const MenuBar &bar, const std::string &file, MenuCallback *out,
                     void **data)
{
    // No name is no error: out and data stay as the caller set them.
    if (callbackName.empty())
        return 0;
    auto f = menuCallbacks().find(callbackName);
    if (f == menuCallbacks().end())
        return setError(UIE_NO_CALLBACK,
                        "LoadPanel: menu callback " + callbackName + " of " + bar.constant + " is not registered (" +
                            file + ")");
    *out = f->second.fn;
    *data = f->second.data;
    return 0;
}

} // namespace detail

} // namespace ui
