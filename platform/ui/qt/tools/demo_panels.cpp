/*
 * Sets up panels with do-nothing callbacks behind them, all in the single Model instance.
 * registerNullCallbacks reads the description file and binds the names it finds; loadProgramPanels
 * loads panels from such a file, turns a canvas into the tab control and fills its two sheets. The
 * two build functions make their panels in code and need no file. A negative value in place of a
 * handle is an error.
 */
#include "platform/ui/qt/tools/demo_panels.h"

#include "platform/ui/model.h"
#include "platform/ui/uir_file.h"

#include <set>

namespace ui::demo {

namespace {

int nullControlCallback(int, int, int, void *, int, int) { return 0; }
void nullMenuCallback(int, int, void *, int) {}

int control(int panel, const char *constant)
{
    return Model::instance().findControl(panel, constant);
}

} // namespace

int registerNullCallbacks(const std::string &uirPath, std::string *error)
{
    UirContents contents;
    if (int rc = readUirFile(uirPath, &contents, error))
        return rc;
    // Sets keep each name once, as several controls or items may share a callback. Control and
    // menu names stay apart because their callbacks have different signatures and are registered
    // through different functions.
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

int loadProgramPanels(const std::string &uirPath, ProgramPanels *out)
{
    // Filled here and copied to *out only at the end, so a failure halfway leaves the caller's
    // struct as it was.
    ProgramPanels p;
    // Each handle with the number of its panel in the file. Numbers 3 and 6 are not in the list
    // because they are loaded further down as tab sheets.
    const std::pair<int *, int> fixed[] = {{&p.mp, 5},  {&p.about, 1},    {&p.vp, 9},
                                           {&p.er, 4},  {&p.selftest, 7}, {&p.chlp, 2}};
    for (const auto &[handle, resource] : fixed) {
        *handle = LoadPanel(0, uirPath, resource);
        if (*handle < 0)
            return *handle;
    }
    // Needs the handle the loop has just stored in p.mp; the two sheets in turn need p.tab.
    p.tab = ConvertCanvasToTab(p.mp, control(p.mp, "CANVAS"));
    if (p.tab < 0)
        return p.tab;
    if (int rc = LoadTabSheet(p.mp, p.tab, uirPath, 3, &p.cp))
        return rc;
    if (int rc = LoadTabSheet(p.mp, p.tab, uirPath, 6, &p.pp))
        return rc;

    const int table = control(p.cp, "TABLE");
    SetActiveTableCell(p.cp, table, MakePoint(1, 1));
    SetTableCellRangeAttribute(p.cp, table, MakeRect(1, 1, 2, 4), ATTR_TEXT_BGCOLOR, 0xE0E0E0);
    // Cell (1, 1) lies inside the range coloured above, so its own colour has to come after the
    // range's or it would be overwritten.
    SetTableCellAttribute(p.cp, table, MakePoint(1, 1), ATTR_TEXT_BGCOLOR, 0x008080);
    SetCtrlAttribute(p.cp, control(p.cp, "DECORATION"), ATTR_ZPLANE_POSITION, 0);
    for (int n = 1; n <= 16; ++n)
        SetCtrlAttribute(p.cp, control(p.cp, ("C_" + std::to_string(n)).c_str()), ATTR_LABEL_TEXT,
                         std::to_string(n));
    *out = p;
    return 0;
}

int buildNotice(const std::string &text)
{
    // The panel is made on the first call and found by its name on later ones, which then only
    // change the text and the height. findPanel gives 0 when there is no such panel.
    int panel = Model::instance().findPanel("MSGP");
    int box = panel ? control(panel, "TEXTBOX") : 0;
    if (!panel) {
        panel = NewPanel(0, "MSGP", "", 0, 0, 125, 400);
        if (panel < 0)
            return panel;
        SetPanelAttribute(panel, ATTR_CENTER_PANEL, 1);
        box = NewCtrl(panel, CTRL_TEXT_BOX, "TEXTBOX", "", 0, 0, 125, 400);
        SetCtrlAttribute(panel, box, ATTR_NO_EDIT_TEXT, 1);
        SetCtrlAttribute(panel, box, ATTR_SCROLL_BARS, 0);
        SetCtrlAttribute(panel, box, ATTR_TEXT_BOLD, 1);
        SetCtrlAttribute(panel, box, ATTR_TEXT_BGCOLOR, 0xFFFFCC);
    }
    ResetTextBox(panel, box, text);
    // The height follows the text: the line count sets the visible lines, and the box height that
    // results is read back and given to the panel. The new text must already be in the box.
    int lines = 1;
    GetNumTextBoxLines(panel, box, &lines);
    SetCtrlAttribute(panel, box, ATTR_VISIBLE_LINES, lines);
    int height = 0;
    GetCtrlAttribute(panel, box, ATTR_CTRL_HEIGHT, &height);
    SetPanelAttribute(panel, ATTR_HEIGHT, height);
    DisplayPanel(panel);
    return panel;
}

// Unlike buildNotice, this makes a new panel on each call.
int buildSelectionDialog(const std::string &title, const std::vector<std::string> &entries)
{
    const int panel = NewPanel(0, "SI", title, 0, 0, 335, 517);
    if (panel < 0)
        return panel;
    SetPanelAttribute(panel, ATTR_BACKCOLOR, 0xC0C0C0);
    const int ok = NewCtrl(panel, CTRL_COMMAND_BUTTON, "OK", "Выбрать", 41, 408, 25, 103);
    const int cancel = NewCtrl(panel, CTRL_COMMAND_BUTTON, "CANCEL", "Отмена", 84, 408, 25, 103);
    const int list = NewCtrl(panel, CTRL_LIST_BOX, "LIST", "", 3, 14, 323, 385);
    SetCtrlAttribute(panel, ok, ATTR_CTRL_TAB_POSITION, 0);
    SetCtrlAttribute(panel, cancel, ATTR_CTRL_TAB_POSITION, 1);
    SetCtrlAttribute(panel, list, ATTR_CTRL_TAB_POSITION, 2);
    for (int button : {ok, cancel})
        SetCtrlAttribute(panel, button, ATTR_TEXT_BGCOLOR, 0xC0C0C0);
    SetCtrlAttribute(panel, list, ATTR_TEXT_BGCOLOR, 0xFFFFFF);
    for (std::size_t i = 0; i < entries.size(); ++i)
        InsertListItem(panel, list, -1, entries[i], static_cast<int>(i));
    // The attribute takes a control's id, so the cancel button has to exist by now.
    SetPanelAttribute(panel, ATTR_CLOSE_CTRL, cancel);
    SetPanelAttribute(panel, ATTR_CENTER_PANEL, 1);
    DisplayPanel(panel);
    return panel;
}

} // namespace ui::demo
