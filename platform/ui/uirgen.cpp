// Build-time tool: writes the constants header of a panel description file.
// Usage: uirgen <file.uir> <header.h>
#include "platform/ui/uir_file.h"

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

// Exit status 2 stands for wrong arguments and 1 for a bad description, a name clash or a failed
// write; 0 covers both a written and an unchanged header.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: uirgen <file.uir> <header.h>\n";
        return 2;
    }
    ui::UirContents contents;
    std::string error;
    if (ui::readUirFile(argv[1], &contents, &error) != 0) {
        std::cerr << "uirgen: " << error << "\n";
        return 1;
    }
    // The header is built in memory first, so a clash ends the run with the old header untouched.
    std::ostringstream out;
    std::set<std::string> names;
    bool clash = false;
    // All constants share one scope in the header. Control B of panel A gives A_B, which clashes
    // with a panel named A_B. The run goes on after a clash so that every one is reported.
    auto constant = [&](const std::string &name, int value) {
        if (!names.insert(name).second) {
            std::cerr << "uirgen: " << argv[1] << ": the constant " << name << " would be defined twice\n";
            clash = true;
        }
        out << "constexpr int " << name << " = " << value << ";\n";
    };
    out << "// Constants of the panel description file; generated at build time from it.\n"
        << "#pragma once\n\n// Panels: their resource numbers.\n";
    for (auto &p : contents.panels)
        constant(p.panel->constant, p.panel->resourceId);
    for (auto &p : contents.panels) {
        out << "\n// Controls of " << p.panel->constant << ".\n";
        for (auto &c : p.panel->controls)
            constant(p.panel->constant + "_" + c->constant, c->id);
    }
    for (auto &b : contents.menuBars) {
        out << "\n// Menu bar " << b->constant << ".\n";
        constant(b->constant, b->resourceId);
        for (auto &m : b->menus) {
            // Menu and item constants already carry their prefixes from the reader, while those of
            // controls are joined above.
            constant(m.constant, m.id);
            for (auto &i : m.items)
                constant(i.constant, i.id);
        }
    }
    if (clash)
        return 1;
    std::string text = out.str();
    {
        std::ifstream old(argv[2], std::ios::binary);
        std::stringstream current;
        current << old.rdbuf();
        // old is false when there is no header yet, so the first run goes on to write one.
        if (old && current.str() == text)
            return 0; // unchanged: nothing that includes it needs rebuilding
    }
    std::ofstream header(argv[2], std::ios::binary | std::ios::trunc);
    header << text;
    if (!header) {
        std::cerr << "uirgen: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
