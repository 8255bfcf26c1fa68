// Reading the panel description file: a YAML text with the panels, their
// controls and the menu bars. Everything is checked on reading; callbacks are
// carried by name and bound by the loader.
#pragma once

#include "platform/ui/model.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

struct UirPanel {
    std::unique_ptr<Panel> panel;
    std::string menuBar; // constant of its menu bar, "" = none
};

struct UirContents {
    std::vector<UirPanel> panels;
    std::vector<std::unique_ptr<MenuBar>> menuBars;
};

// 0, or UIE_FILE / UIE_BAD_RESOURCE with *error naming the file, the panel,
// the control and the field at fault.
int readUirFile(const std::string &path, UirContents *out, std::string *error);
// The same for a text already read; path only names it in messages.
int readUirText(const std::string &text, const std::string &path, UirContents *out, std::string *error);

} // namespace ui
