// Panels: loading them from the panel file, making them, showing and hiding
// them, their attributes, the status line and the exit, a picture of one.
#include "platform/ui/ui_internal.h"

#include "platform/ui/uir_file.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace ui {

using namespace detail;

namespace {

// The file parsed last, kept while its text is unchanged: the program loads
// several panels from one file in a row.
int readCached(const std::string &path, const UirContents **out, std::string *error)
{
    // These outlive the call, and the pointer handed out refers to cached itself. The next parse
    // overwrites it, so a caller must copy what it wants to keep, as LoadPanel does.
    static std::string cachedPath, cachedText;
    static UirContents cached;
    // The file is read on each call and only the parsing is saved, so an edited file is noticed at
    // the next load. Binary mode keeps the comparison byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be opened";
        return UIE_FILE;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (cachedPath != path || cachedText != text.str()) {
        // Clearing the path first disowns the old contents. If the parse fails, the path stays
        // empty and the next call parses again instead of using whatever the failed attempt left
        // in cached.
        cachedPath.clear();
        if (int rc = readUirText(text.str(), path, &cached, error))
            return rc;
        cachedPath = path;
        cachedText = text.str();
    }
    *out = &cached;
    return 0;
}

// Makes an independent panel from the cached one, so that loading the same resource twice gives
// two panels whose controls change separately. Handle, parent, visibility and menu bar are not
// copied, since they belong to a loaded panel and not to the file. The copy goes field by field: a
// new Panel field that the file can set must be added here too.
std::unique_ptr<Panel> clonePanel(const Panel &from)
{
    auto p = std::make_unique<Panel>();
    p->resourceId = from.resourceId;
    p->constant = from.constant;
    p->title = from.title;
    p->top = from.top;
    p->left = from.left;
    p->height = from.height;
    p->width = from.width;
    p->closeCtrl = from.closeCtrl;
    p->backColor = from.backColor;
    p->zOrder = from.zOrder;
    for (auto &c : from.controls)
        p->controls.push_back(std::make_unique<Control>(*c));
    return p;
}

} // namespace

// Builds the panel and its menu bar completely, callbacks included, before the model hears of
// either. An error on the way therefore leaves the model as it was, and the unique_ptrs release
// the unfinished copies. The result is the new panel's handle or an error code.
int LoadPanel(int parent, const std::string &file, int resourceId)
{
    // Parent 0 means no parent, so only other values are looked up.
    if (parent && !model().panel(parent))
        return setError(UIE_BAD_PANEL, "LoadPanel: unknown parent panel " + std::to_string(parent));
    const UirContents *contents = nullptr;
    std::string error;
    if (int rc = readCached(file, &contents, &error))
        return setError(rc, "LoadPanel: " + error);
    auto it = std::find_if(contents->panels.begin(), contents->panels.end(),
                           [&](auto &p) { return p.panel->resourceId == resourceId; });
    if (it == contents->panels.end())
        return setError(UIE_BAD_RESOURCE,
                        "LoadPanel: " + file + " has no panel with resource number " + std::to_string(resourceId));
    std::unique_ptr<Panel> panel = clonePanel(*it->panel);
    // bindCallback has already recorded its error; it is recorded again here under the same code
    // with the file name added.
    for (auto &c : panel->controls)
        if (int rc = bindCallback("LoadPanel", panel.get(), c.get()))
            return setError(rc, lastErrorText() + " (" + file + ")");
    std::unique_ptr<MenuBar> bar;
    if (!it->menuBar.empty()) {
        for (auto &b : contents->menuBars)
            if (b->constant == it->menuBar)
                bar = std::make_unique<MenuBar>(*b);
        for (auto &menu : bar->menus) {
            // The callbacks go into the copied bar, never into the cached one. The file name is
            // passed along, so the error is returned as it comes.
            if (int rc = bindMenuCallback(menu.callbackName, *bar, file, &menu.callback, &menu.callbackData))
                return rc;
            for (auto &item : menu.items)
                if (int rc = bindMenuCallback(item.callbackName, *bar, file, &item.callback, &item.callbackData))
                    return rc;
        }
    }
    panel->parent = parent;
    // The panel belongs to the model from here on, and only its handle is used below.
    int handle = model().addPanel(std::move(panel));
    if (bar) {
        // Panel and bar refer to each other by handle, so the panel must be added first: the bar
        // needs the panel's handle, and only adding the bar yields the handle the panel keeps. The
        // notification follows because the panel was added before it had its bar.
        bar->panel = handle;
        model().panelMut(handle)->menuBar = model().addMenuBar(std::move(bar));
        model().notifyPanelChanged(handle);
    }
    return handle;
}

// Makes a panel without controls directly from the arguments, with no file involved. Like
// LoadPanel it returns the handle addPanel gives; the panel still has to be shown by DisplayPanel
// or InstallPopup.
int NewPanel(int parent, const std::string &constant, const std::string &title, int top, int left, int height,
             int width)
{
    if (parent && !model().panel(parent))
        return setError(UIE_BAD_PANEL, "NewPanel: unknown parent panel " + std::to_string(parent));
    // A size of zero is accepted; the position is not checked and may be negative.
    if (height < 0 || width < 0)
        return setError(UIE_OUT_OF_RANGE, "NewPanel: negative size for panel " + constant);
    auto p = std::make_unique<Panel>();
    p->constant = constant;
    p->title = title;
    p->top = top;
    p->left = left;
    p->height = height;
    p->width = width;
    p->parent = parent;
    return model().addPanel(std::move(p));
}

int DisplayPanel(int panel)
{
    Panel *p;
    // The null control pointer makes find look up the panel only, so the 0 is a mere filler.
    if (int rc = find("DisplayPanel", panel, 0, &p, nullptr))
        return rc;
    p->visible = true;
    model().notifyPanelShown(panel);
    return 0;
}

int HidePanel(int panel)
{
    Panel *p;
    if (int rc = find("HidePanel", panel, 0, &p, nullptr))
        return rc;
    p->visible = false;
    // A hidden panel must not stay among the pop-ups. The result is ignored because hiding a panel
    // that is no pop-up is not an error.
    model().popPopup(panel);
    model().notifyPanelHidden(panel);
    return 0;
}

int InstallPopup(int panel)
{
    Panel *p;
    if (int rc = find("InstallPopup", panel, 0, &p, nullptr))
        return rc;
    // The panel is already marked visible and on the pop-up stack when the notification goes out,
    // so whoever reacts to it sees the final state.
    p->visible = true;
    model().pushPopup(panel);
    model().notifyPanelShown(panel);
    return 0;
}

// Takes down the given pop-up or, for panel 0, the one the model picks. popPopup returns the
// handle it removed, and the hiding below works on that handle because panel itself may be 0.
int RemovePopup(int panel)
{
    if (panel && !model().panel(panel))
        return setError(UIE_BAD_PANEL, "RemovePopup: unknown panel handle " + std::to_string(panel));
    int removed = model().popPopup(panel);
    if (!removed)
        return setError(UIE_NOT_POPUP,
                        panel ? "RemovePopup: panel " + model().panel(panel)->constant + " is not an installed pop-up"
                              : std::string("RemovePopup: no pop-up is installed"));
    model().panelMut(removed)->visible = false;
    model().notifyPanelHidden(removed);
    return 0;
}

int DiscardPanel(int panel)
{
    Panel *p;
    if (int rc = find("DiscardPanel", panel, 0, &p, nullptr))
        return rc;
    model().removePanel(panel);
    return 0;
}

// Sets a numeric attribute. Cases that end in break reach the notification at the bottom; cases
// that refuse return early, leaving the panel unchanged and the front end untold.
int SetPanelAttribute(int panel, PanelAttribute attr, int value)
{
    Panel *p;
    if (int rc = find("SetPanelAttribute", panel, 0, &p, nullptr))
        return rc;
    switch (attr) {
    case ATTR_TOP: p->top = value; break;
    case ATTR_LEFT: p->left = value; break;
    case ATTR_HEIGHT:
    case ATTR_WIDTH:
        if (value < 0)
            return setError(UIE_OUT_OF_RANGE, "SetPanelAttribute: negative size for " + name(p));
        (attr == ATTR_HEIGHT ? p->height : p->width) = value;
        break;
    case ATTR_CLOSE_CTRL:
        // 0 is stored unchecked and leaves the panel with no close control; any other id must
        // already be on the panel.
        if (value && !p->control(value))
            return setError(UIE_BAD_CONTROL,
                            "SetPanelAttribute: close control " + std::to_string(value) + " is not on " + name(p));
        p->closeCtrl = value;
        break;
    case ATTR_BACKCOLOR: p->backColor = value; break;
    case ATTR_CENTER_PANEL:
        // An action and not a stored setting: value is ignored, and a later change of size does
        // not centre the panel again. If the screen were 1000 high, a panel 400 high would get top
        // 300.
        p->top = (kScreenHeight - p->height) / 2;
        p->left = (kScreenWidth - p->width) / 2;
        break;
    case ATTR_TITLE:
    case ATTR_PANEL_CONSTANT: return setError(UIE_BAD_TYPE, "SetPanelAttribute: this attribute is text");
    case ATTR_VISIBLE:
        // Setting the flag alone would skip the shown and hidden notifications and the pop-up
        // handling.
        return setError(UIE_BAD_ATTRIBUTE, "SetPanelAttribute: visibility changes through DisplayPanel/HidePanel");
    }
    model().notifyPanelChanged(panel);
    return 0;
}

int SetPanelAttribute(int panel, PanelAttribute attr, const std::string &value)
{
    Panel *p;
    if (int rc = find("SetPanelAttribute", panel, 0, &p, nullptr))
        return rc;
    // Tested before the general check below, since the constant is text as well and would
    // otherwise be reported as a number.
    if (attr == ATTR_PANEL_CONSTANT)
        return setError(UIE_BAD_ATTRIBUTE, "SetPanelAttribute: the panel constant is read only");
    if (attr != ATTR_TITLE)
        return setError(UIE_BAD_TYPE, "SetPanelAttribute: this attribute is a number");
    p->title = value;
    model().notifyPanelChanged(panel);
    return 0;
}

int GetPanelAttribute(int panel, PanelAttribute attr, int *value)
{
    Panel *p;
    if (int rc = find("GetPanelAttribute", panel, 0, &p, nullptr))
        return rc;
    switch (attr) {
    case ATTR_TOP: *value = p->top; return 0;
    case ATTR_LEFT: *value = p->left; return 0;
    case ATTR_HEIGHT: *value = p->height; return 0;
    case ATTR_WIDTH: *value = p->width; return 0;
    case ATTR_VISIBLE: *value = p->visible ? 1 : 0; return 0;
    case ATTR_CLOSE_CTRL: *value = p->closeCtrl; return 0;
    case ATTR_BACKCOLOR: *value = p->backColor; return 0;
    case ATTR_TITLE:
    case ATTR_PANEL_CONSTANT: return setError(UIE_BAD_TYPE, "GetPanelAttribute: this attribute is text");
    // Centring leaves no state to read, so it drops out of the switch to the error below.
    case ATTR_CENTER_PANEL: break;
    }
    return setError(UIE_BAD_ATTRIBUTE, "GetPanelAttribute: the attribute cannot be read");
}

int GetPanelAttribute(int panel, PanelAttribute attr, std::string *value)
{
    Panel *p;
    if (int rc = find("GetPanelAttribute", panel, 0, &p, nullptr))
        return rc;
    if (attr == ATTR_TITLE)
        *value = p->title;
    else if (attr == ATTR_PANEL_CONSTANT)
        *value = p->constant;
    else
        return setError(UIE_BAD_TYPE, "GetPanelAttribute: this attribute is a number");
    return 0;
}

int GetPanelMenuBar(int panel)
{
    Panel *p;
    if (int rc = find("GetPanelMenuBar", panel, 0, &p, nullptr))
        return rc;
    return p->menuBar;
}

int SetStatusLine(int panel, int control)
{
    Panel *p;
    Control *c;
    if (int rc = find("SetStatusLine", panel, control, &p, &c))
        return rc;
    // Only these two kinds are accepted, and the model is told only after the check.
    if (c->kind != CTRL_STRING && c->kind != CTRL_TEXT_MSG)
        return badType("SetStatusLine", p, c, "cannot be a status line");
    model().setStatusLine(panel, control);
    return 0;
}

int SetExitControl(int panel, int control)
{
    Panel *p;
    Control *c;
    if (int rc = find("SetExitControl", panel, control, &p, &c))
        return rc;
    model().setExitControl(panel, control);
    return 0;
}

int SetExitMenuItem(int menuBar, int item)
{
    const MenuBar *mb = model().menuBar(menuBar);
    if (!mb)
        return setError(UIE_BAD_PANEL, "SetExitMenuItem: unknown menu bar " + std::to_string(menuBar));
    bool found = false;
    for (const Menu &menu : mb->menus) {
        // A menu without items is operated directly and may itself be the exit. A menu that has
        // items only opens them, so its own id does not count and the ids of its items do.
        found = found || (menu.id == item && menu.items.empty());
        for (const MenuItem &mi : menu.items)
            found = found || mi.id == item;
    }
    if (!found)
        return setError(UIE_BAD_CONTROL,
                        "SetExitMenuItem: menu bar " + mb->constant + " has no operable item " + std::to_string(item));
    model().setExitMenuItem(menuBar, item);
    return 0;
}

int SavePanelPicture(int panel, const std::string &pngPath)
{
    Panel *p;
    if (int rc = find("SavePanelPicture", panel, 0, &p, nullptr))
        return rc;
    // The renderer is the one given to setPictureRenderer, and none need be set. That case is an
    // error, so a caller never takes a missing picture for a written one.
    PictureRenderer *renderer = pictureRenderer();
    if (!renderer)
        return setError(UIE_FILE, "SavePanelPicture: no picture renderer is set, " + pngPath + " not written");
    std::string error;
    if (!renderer->renderPanel(panel, pngPath, &error))
        return setError(UIE_FILE, "SavePanelPicture: " + pngPath + ": " + error);
    return 0;
}

} // namespace ui
