// The controls that hold a list: rings and list boxes, text boxes.
#include "platform/ui/ui_internal.h"

#include <string>

namespace ui {

using namespace detail;

// Edits and reads the items of rings and list boxes and the lines of text boxes. Each operation
// passes a lambda to onControl, which finds the control and checks its kind, so the lambda starts
// with a control it can work on. Positions count from 0 and are checked before anything changes.
// Edits finish by reporting through changed, while reads write to the caller's pointer only when
// they succeed.
int InsertListItem(int panel, int control, int index, const std::string &label, int value)
{
    return onControl("InsertListItem", panel, control, aList, [&](Panel *p, Control *c) {
        int count = static_cast<int>(c->items.size());
        // -1 appends: in a list of 3 items it becomes index 3, which the check below accepts
        // because an insertion may go just past the last item.
        if (index == -1)
            index = count;
        if (index < 0 || index > count)
            return setError(UIE_OUT_OF_RANGE,
                            "InsertListItem: index " + std::to_string(index) + " outside 0.." + std::to_string(count) +
                                " of " + name(p, c));
        c->items.insert(c->items.begin() + index, ListItem{label, value});
        // The selection stays on the same item. With item 2 selected, inserting at 1 moves the
        // selection to 3, and inserting at 3 leaves it at 2. The first item put into an empty list
        // becomes the selected one.
        if (c->index < 0)
            c->index = 0;
        else if (index <= c->index)
            ++c->index;
        changed(p, c, Change::Items);
        return 0;
    });
}

int ClearListCtrl(int panel, int control)
{
    return onControl("ClearListCtrl", panel, control, aList, [&](Panel *p, Control *c) {
        c->items.clear();
        // The negative index marks that nothing is selected, and InsertListItem relies on it to
        // select the next first item.
        c->index = -1;
        changed(p, c, Change::Items);
        return 0;
    });
}

int GetNumListItems(int panel, int control, int *count)
{
    return onControl("GetNumListItems", panel, control, aList, [&](Panel *, Control *c) {
        *count = static_cast<int>(c->items.size());
        return 0;
    });
}

int GetCtrlIndex(int panel, int control, int *index)
{
    // An empty list reports -1 whatever index the control holds.
    return onControl("GetCtrlIndex", panel, control, aList, [&](Panel *, Control *c) {
        *index = c->items.empty() ? -1 : c->index;
        return 0;
    });
}

int SetCtrlIndex(int panel, int control, int index)
{
    return onControl("SetCtrlIndex", panel, control, aList, [&](Panel *p, Control *c) {
        // An empty list refuses every index, so the selection cannot be cleared this way.
        if (index < 0 || index >= static_cast<int>(c->items.size()))
            return setError(UIE_OUT_OF_RANGE, "SetCtrlIndex: " + name(p, c) + " has no item " + std::to_string(index));
        c->index = index;
        changed(p, c, Change::Value);
        return 0;
    });
}

int GetValueFromIndex(int panel, int control, int index, int *value)
{
    return onControl("GetValueFromIndex", panel, control, aList, [&](Panel *p, Control *c) {
        // Here -1 is an error; only the insertions give it a meaning.
        if (index < 0 || index >= static_cast<int>(c->items.size()))
            return setError(UIE_OUT_OF_RANGE,
                            "GetValueFromIndex: " + name(p, c) + " has no item " + std::to_string(index));
        *value = c->items[index].value;
        return 0;
    });
}

int GetLabelFromIndex(int panel, int control, int index, std::string *label)
{
    return onControl("GetLabelFromIndex", panel, control, aList, [&](Panel *p, Control *c) {
        if (index < 0 || index >= static_cast<int>(c->items.size()))
            return setError(UIE_OUT_OF_RANGE,
                            "GetLabelFromIndex: " + name(p, c) + " has no item " + std::to_string(index));
        *label = c->items[index].label;
        return 0;
    });
}

int ResetTextBox(int panel, int control, const std::string &text)
{
    return onControl("ResetTextBox", panel, control, aTextBox, [&](Panel *p, Control *c) {
        c->replaceLines(splitLines(text));
        // The old scroll position may lie past the end of the new text.
        c->firstVisibleLine = 0;
        changed(p, c, Change::Lines);
        return 0;
    });
}

int InsertTextBoxLine(int panel, int control, int index, const std::string &line)
{
    return onControl("InsertTextBoxLine", panel, control, aTextBox, [&](Panel *p, Control *c) {
        int count = static_cast<int>(c->lines.size());
        if (index == -1)
            index = count;
        if (index < 0 || index > count)
            return setError(UIE_OUT_OF_RANGE,
                            "InsertTextBoxLine: line " + std::to_string(index) + " outside 0.." +
                                std::to_string(count) + " of " + name(p, c));
        c->lines.insert(c->lines.begin() + index, line);
        // count is the size before the insertion, so only a line put ahead of existing ones raises
        // the revision. With 5 lines, index 4 raises it and an append at 5 does not.
        if (index < count)
            ++c->linesRevision;
        changed(p, c, Change::Lines);
        return 0;
    });
}

int GetNumTextBoxLines(int panel, int control, int *count)
{
    return onControl("GetNumTextBoxLines", panel, control, aTextBox, [&](Panel *, Control *c) {
        *count = static_cast<int>(c->lines.size());
        return 0;
    });
}

} // namespace ui
