// Finding the panel and control an operation names, and naming them in its
// error messages.
#include "platform/ui/ui_internal.h"

#include <string>

namespace ui::detail {

// Turns the numbers an operation is given into a panel and a control, and words the errors when
// that fails. find and badType both describe things through name, which prefers the constant and
// falls back on the handle or id. changed goes the other way, passing the model the numbers of a
// changed control.
std::string name(const Panel *p, const Control *c)
{
    std::string s = p->constant.empty() ? "panel " + std::to_string(p->handle) : p->constant;
    if (c)
        s += " " + (c->constant.empty() ? std::to_string(c->id) : c->constant);
    return s;
}

int find(const char *fn, int panel, int id, Panel **p, Control **c)
{
    *p = model().panelMut(panel);
    if (!*p)
        return setError(UIE_BAD_PANEL, std::string(fn) + ": unknown panel handle " + std::to_string(panel));
    // A null c asks for the panel alone, and id is then ignored.
    if (c) {
        *c = (*p)->control(id);
        if (!*c)
            return setError(UIE_BAD_CONTROL,
                            std::string(fn) + ": panel " + name(*p) + " has no control " + std::to_string(id));
    }
    return 0;
}

int badType(const char *fn, const Panel *p, const Control *c, const char *what)
{
    return setError(UIE_BAD_TYPE, std::string(fn) + ": " + name(p, c) + " is a " + kindName(c->kind) + " and " + what);
}

void changed(const Panel *p, const Control *c, Change what) { model().notifyControlChanged(p->handle, c->id, what); }

} // namespace ui::detail
