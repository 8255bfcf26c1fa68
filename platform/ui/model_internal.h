// What the model's own files share; not part of its interface.
#pragma once

#include <string>

#include "platform/ui/model.h"

namespace ui::detail {

// A panel, and a control on it, as the model's messages name them.
inline std::string describe(const Panel *p, const Control *c)
{
    std::string s = p ? p->constant : std::string("?");
    if (c)
        s += " " + (c->constant.empty() ? std::to_string(c->id) : c->constant);
    return s;
}

} // namespace ui::detail
