#include "program_panels.h"

#include "panel/msgp/msgp.h"
#include "panel/shell/shell.h"
#include "panel/si/si.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"
#include "platform/ui/uir_file.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace ui::qt::test::program {

namespace {

int nullControlCallback(int, int, int, void *, int, int) { return 0; }
void nullMenuCallback(int, int, void *, int) {}

} // namespace

int registerNullCallbacks(std::string *error)
{
    UirContents contents;
    if (int rc = readUirFile(uirPath(), &contents, error))
        return rc;
    std::set<std::string> controls, menus;
    for (const UirPanel &p : contents.panels)
        for (const auto &c : p.panel->controls)
            if (!c->callbackName.empty())
                controls.insert(c->callbackName);
    for (const auto &bar : contents.menuBars)
        for (const Menu &menu : bar->menus) {
            if (!menu.callbackName.empty())
                menus.insert(menu.callbackName);
            for (const MenuItem &item : menu.items)
                if (!item.callbackName.empty())
                    menus.insert(item.callbackName);
        }
    for (const std::string &name : controls)
        registerCallback(name, nullControlCallback);
    for (const std::string &name : menus)
        registerMenuCallback(name, nullMenuCallback);
    return 0;
}

int loadProgramPanels(ProgramPanels *out)
{
    // Every test starts on a fresh model: a new start for the program's panels.
    resetMessagePanel();
    resetSelectionState();
    if (!::loadProgramPanels())
        return UIE_BAD_RESOURCE; // lastErrorText() says which call
    *out = {hMP, hCP, hPP, hABOUT, hVP, hER, hSELFTEST, hCHLP, hTab};
    return 0;
}

int buildNotice(const std::string &text)
{
    msgpDisplay(text.c_str());
    return msgpPanel();
}

int buildSelectionDialog(const std::string &title, const std::vector<std::string> &entries)
{
    std::memset(Instruments, 0, sizeof Instruments);
    for (std::size_t i = 0; i < entries.size() && i < MAX_INSTRUMENTS; ++i) {
        Instruments[i].Model = 1;
        std::snprintf(Instruments[i].Description, sizeof Instruments[i].Description, "%s", entries[i].c_str());
    }
    const int panel = BuildSI(title.c_str());
    if (panel <= 0)
        return panel;
    SetListInstrsAll();
    DisplayPanel(panel);
    return panel;
}

} // namespace ui::qt::test::program
