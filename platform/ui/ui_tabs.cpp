// The tab control a canvas becomes, and its sheets.
#include "platform/ui/ui_internal.h"

#include <algorithm>
#include <string>

namespace ui {

using namespace detail;

int ConvertCanvasToTab(int panel, int canvas)
{
    return onControl("ConvertCanvasToTab", panel, canvas, aCanvas, [&](Panel *p, Control *c) {
        // The control keeps its ID and place in the panel, so the handle returned on success is
        // the canvas ID that was passed in.
        c->kind = CTRL_TAB;
        c->indicator = false;
        changed(p, c, Change::Tab);
        return canvas;
    });
}

int LoadTabSheet(int panel, int tab, const std::string &file, int resourceId, int *sheet)
{
    return onControl("LoadTabSheet", panel, tab, aTab, [&](Panel *p, Control *c) {
        int handle = LoadPanel(panel, file, resourceId);
        // A negative handle is an error code; it is passed on before the tab or its sheet list has
        // been changed.
        if (handle < 0)
            return handle;
        Panel *s = model().panelMut(handle);
        s->hostPanel = panel;
        s->hostTab = tab;
        // The position given in the panel file is overwritten, so the sheet always sits below the
        // tab's header and inside its margin.
        s->top = kTabHeaderHeight;
        s->left = kTabMargin;
        s->visible = true;
        // The tab grows to hold its largest sheet.
        c->height = std::max(c->height, s->height + kTabHeaderHeight + kTabMargin);
        c->width = std::max(c->width, s->width + 2 * kTabMargin);
        // active and shown are indices into this list, so appending keeps the ones already stored
        // pointing at the same sheets.
        c->tab.sheets.push_back(handle);
        model().notifyPanelChanged(handle);
        changed(p, c, Change::Tab);
        if (sheet)
            *sheet = handle;
        return 0;
    });
}

int GetActiveTabSheet(int panel, int tab, int *sheet)
{
    return onControl("GetActiveTabSheet", panel, tab, aTab, [&](Panel *, Control *c) {
        // Guards the index below, as an empty list has no element even for active = 0.
        if (c->tab.sheets.empty())
            return setError(UIE_OUT_OF_RANGE, "GetActiveTabSheet: the tab control has no sheets");
        *sheet = c->tab.sheets[c->tab.active];
        return 0;
    });
}

int SetActiveTabSheet(int panel, int tab, int sheet)
{
    return onControl("SetActiveTabSheet", panel, tab, aTab, [&](Panel *p, Control *c) {
        auto it = std::find(c->tab.sheets.begin(), c->tab.sheets.end(), sheet);
        if (it == c->tab.sheets.end())
            return setError(UIE_BAD_PANEL,
                            "SetActiveTabSheet: panel " + std::to_string(sheet) +
                                " is not a sheet of this tab control");
        // Has to be read before shown is overwritten. The search succeeded, so the list is not
        // empty here.
        int old = c->tab.sheets[c->tab.shown];
        c->tab.active = c->tab.shown = static_cast<int>(it - c->tab.sheets.begin());
        changed(p, c, Change::Tab);
        // Choosing the sheet already shown still reports a tab change, but no hide and show pair.
        if (old != sheet) {
            model().notifyPanelHidden(old);
            model().notifyPanelShown(sheet);
        }
        return 0;
    });
}

} // namespace ui
