// Controls: making them, their values and their attributes.
#include "platform/ui/ui_internal.h"

#include "platform/core/number_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace ui {

using namespace detail;

namespace {

// Creates controls on a panel and reads or writes their values and attributes by panel and control
// number. The public overloads pass through a few helpers for numbers and text, which look the
// control up with find, branch on its kind and return 0 or an error code. A write to a value or
// attribute ends in changed, with a Change value naming the part that differs; a refused write
// leaves the control as it was. List controls hold an index into their items, and the number
// written or read is the selected item's value.
int setNumber(const char *fn, int panel, int control, double value)
{
    Panel *p;
    Control *c;
    if (int rc = find(fn, panel, control, &p, &c))
        return rc;
    if (isNumericKind(c->kind)) {
        // The control keeps the result of coerceNumber, so reading it back gives the coerced
        // number and not necessarily the one passed in.
        c->number = coerceNumber(*c, value);
    } else if (isListKind(c->kind)) {
        // A number selects a list item by its value, not its position: with item values 10, 20,
        // 30, writing 20 sets index 1. Among equal values the first item wins.
        auto it = std::find_if(c->items.begin(), c->items.end(), [&](auto &i) { return i.value == value; });
        if (it == c->items.end())
            return setError(UIE_OUT_OF_RANGE,
                            std::string(fn) + ": " + name(p, c) + " has no item with the value " +
                                std::to_string(static_cast<long long>(value)));
        c->index = static_cast<int>(it - c->items.begin());
    } else {
        return badType(fn, p, c, "takes no number");
    }
    changed(p, c, Change::Value);
    return 0;
}

int getNumber(const char *fn, int panel, int control, double *value, bool integral)
{
    Panel *p;
    Control *c;
    if (int rc = find(fn, panel, control, &p, &c))
        return rc;
    if (isNumericKind(c->kind)) {
        // The declared type decides, not the number held: an integer read of a double control is
        // refused even when it holds exactly 3.0.
        if (integral && c->kind == CTRL_NUMERIC && c->dataType == NumType::Double)
            return badType(fn, p, c, "holds a double, not an integer");
        *value = c->number;
        return 0;
    }
    if (isListKind(c->kind)) {
        // An empty list has index -1, so the index must be checked before it is used on items.
        if (c->index < 0 || c->index >= static_cast<int>(c->items.size()))
            return setError(UIE_OUT_OF_RANGE, std::string(fn) + ": " + name(p, c) + " has no items");
        *value = c->items[c->index].value;
        return 0;
    }
    return badType(fn, p, c, "holds no number");
}

// Reads through double and narrows to T at the end, so one lookup serves every integer width.
template <class T> int getInteger(const char *fn, int panel, int control, T *out)
{
    double v;
    if (int rc = getNumber(fn, panel, control, &v, true))
        return rc;
    // The range is tested before the cast because converting a double that T cannot hold is
    // undefined. For an unsigned short, 70000 is above 65535 and is refused, as is -1; the output
    // variable is then left unwritten.
    if (v < static_cast<double>(std::numeric_limits<T>::min()) ||
        v > static_cast<double>(std::numeric_limits<T>::max()))
        return setError(UIE_BAD_TYPE,
                        std::string(fn) + ": the value " + tv::generalText(v, 10) +
                            " does not fit the variable's type");
    *out = static_cast<T>(v);
    return 0;
}

int setText(const char *fn, int panel, int control, const std::string &text)
{
    Panel *p;
    Control *c;
    if (int rc = find(fn, panel, control, &p, &c))
        return rc;
    // A text box keeps its content as lines and not in the text field, so the text is split here
    // and joined again in getText.
    if (c->kind == CTRL_TEXT_BOX) {
        c->replaceLines(splitLines(text));
        // The old scroll position could lie beyond the end of the new, shorter content.
        c->firstVisibleLine = 0;
        changed(p, c, Change::Lines);
        return 0;
    }
    if (c->kind != CTRL_STRING && c->kind != CTRL_TEXT_MSG)
        return badType(fn, p, c, "takes no text");
    c->text = text;
    changed(p, c, Change::Value);
    return 0;
}

int getText(const char *fn, int panel, int control, std::string *text)
{
    Panel *p;
    Control *c;
    if (int rc = find(fn, panel, control, &p, &c))
        return rc;
    if (c->kind == CTRL_TEXT_BOX)
        *text = joinLines(c->lines);
    else if (c->kind == CTRL_STRING || c->kind == CTRL_TEXT_MSG)
        *text = c->text;
    else
        return badType(fn, p, c, "holds no text");
    return 0;
}

} // namespace

// Returns the new control's id on success, where most calls here return 0. The id is what the
// other calls take as their control argument.
int NewCtrl(int panel, ControlKind kind, const std::string &constant, const std::string &label, int top, int left,
            int height, int width)
{
    Panel *p;
    // Only the panel is looked up: the control does not exist yet, so no control pointer is asked
    // for.
    if (int rc = find("NewCtrl", panel, 0, &p, nullptr))
        return rc;
    if (height < 0 || width < 0)
        return setError(UIE_OUT_OF_RANGE, "NewCtrl: negative size for " + constant);
    auto c = std::make_unique<Control>();
    // Ids start at 2 and go one above the highest in use: with controls 2 and 5 present the new
    // one gets 6, and the gap is not filled. Nothing remembers an id once its control is gone from
    // the list.
    int id = 2;
    for (auto &other : p->controls)
        id = std::max(id, other->id + 1);
    c->id = id;
    c->kind = kind;
    c->constant = constant;
    c->label = label;
    c->top = top;
    c->left = left;
    c->height = height;
    c->width = width;
    // Taken before the control is added, so the first control gets tab position 0 and a new one
    // comes last.
    c->tabPosition = static_cast<int>(p->controls.size());
    // These kinds start as indicators; the others start as controls the operator can work.
    c->indicator = kind == CTRL_TEXT_MSG || kind == CTRL_DECORATION || kind == CTRL_PICTURE || kind == CTRL_LED ||
        kind == CTRL_CANVAS || kind == CTRL_GRAPH;
    // The line count follows from the height, and SetCtrlAttribute keeps the two in step
    // afterwards.
    if (kind == CTRL_TEXT_BOX)
        c->visibleLines = textBoxLines(height);
    if (kind == CTRL_NUMERIC)
        c->precision = 2;
    p->controls.push_back(std::move(c));
    // The front of zOrder is z-plane position 0, so a new control takes position 0 and pushes the
    // others back by one.
    p->zOrder.insert(p->zOrder.begin(), id);
    // The control is fetched by id because c was moved into the panel and is now null.
    changed(p, p->control(id), Change::Created);
    return id;
}

int SetCtrlVal(int panel, int control, int value) { return setNumber("SetCtrlVal", panel, control, value); }
int SetCtrlVal(int panel, int control, unsigned value) { return setNumber("SetCtrlVal", panel, control, value); }
int SetCtrlVal(int panel, int control, double value) { return setNumber("SetCtrlVal", panel, control, value); }
int SetCtrlVal(int panel, int control, const char *value)
{
    // Checked here because building a std::string from a null pointer is undefined.
    if (!value)
        return setError(UIE_BAD_TYPE, "SetCtrlVal: null text");
    return setText("SetCtrlVal", panel, control, value);
}
int SetCtrlVal(int panel, int control, const std::string &value)
{
    return setText("SetCtrlVal", panel, control, value);
}

int GetCtrlVal(int panel, int control, int *value) { return getInteger("GetCtrlVal", panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned *value) { return getInteger("GetCtrlVal", panel, control, value); }
int GetCtrlVal(int panel, int control, short *value) { return getInteger("GetCtrlVal", panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned short *value)
{
    return getInteger("GetCtrlVal", panel, control, value);
}
// A double can take any number the control holds, so the integer-only check is switched off.
int GetCtrlVal(int panel, int control, double *value) { return getNumber("GetCtrlVal", panel, control, value, false); }
int GetCtrlVal(int panel, int control, std::string *value) { return getText("GetCtrlVal", panel, control, value); }

int GetCtrlVal(int panel, int control, char *buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return setError(UIE_OUT_OF_RANGE, "GetCtrlVal: no room for the text");
    std::string text;
    if (int rc = getText("GetCtrlVal", panel, control, &text))
        return rc;
    // One byte is kept for the terminator. With size 4 the text "hello" becomes "hel" plus the
    // zero byte; the cut is not reported and the call still returns 0.
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
}

// Puts the start values back. Each kind uses only some of the fields, so number and text are
// restored without asking which apply.
int DefaultCtrl(int panel, int control)
{
    Panel *p;
    Control *c;
    if (int rc = find("DefaultCtrl", panel, control, &p, &c))
        return rc;
    c->number = c->startNumber;
    c->text = c->startText;
    if (c->kind == CTRL_TEXT_BOX) {
        // The lines are what a text box shows, so restoring the text field alone would not change
        // its content.
        c->replaceLines(splitLines(c->startText));
        c->firstVisibleLine = 0;
    }
    // Items may have been removed since the start index was set, so it is capped at the last one:
    // start index 4 with 3 items gives 2. An empty list gets -1, which getNumber reports as having
    // no items.
    if (isListKind(c->kind))
        c->index = c->items.empty() ? -1 : std::min(c->startIndex, static_cast<int>(c->items.size()) - 1);
    // Cells have no start value here: they are emptied, while the rows and columns themselves
    // stay.
    if (c->kind == CTRL_TABLE)
        for (auto &row : c->table.rows)
            for (auto &cell : row) {
                cell.number = 0.0;
                cell.text.clear();
            }
    changed(p, c, c->kind == CTRL_TEXT_BOX ? Change::Lines : c->kind == CTRL_TABLE ? Change::Cells : Change::Value);
    return 0;
}

int SetActiveCtrl(int panel, int control)
{
    Panel *p;
    Control *c;
    if (int rc = find("SetActiveCtrl", panel, control, &p, &c))
        return rc;
    // The panel is updated before the notification, so whoever receives it and asks GetActiveCtrl
    // gets the new control.
    p->activeCtrl = control;
    model().notifyActiveControl(panel, control);
    return 0;
}

int GetActiveCtrl(int panel, int *control)
{
    Panel *p;
    if (int rc = find("GetActiveCtrl", panel, 0, &p, nullptr))
        return rc;
    *control = p->activeCtrl;
    return 0;
}

// Each case either returns an error before altering anything or breaks to the shared call of
// changed at the end. A case that alters more than plain attributes must also set what, or the
// wrong kind of change is announced.
int SetCtrlAttribute(int panel, int control, CtrlAttribute attr, int value)
{
    Panel *p;
    Control *c;
    if (int rc = find("SetCtrlAttribute", panel, control, &p, &c))
        return rc;
    Change what = Change::Attributes;
    switch (attr) {
    case ATTR_DIMMED: c->dimmed = value != 0; break;
    case ATTR_CTRL_VISIBLE: c->visible = value != 0; break;
    case ATTR_ZPLANE_POSITION: {
        if (value < 0)
            return setError(UIE_OUT_OF_RANGE, "SetCtrlAttribute: negative z-plane position for " + name(p, c));
        auto &z = p->zOrder;
        // The control is taken out first, so the position counts among the others. With order 4,
        // 3, 2, moving control 2 to position 1 leaves 4, 3 and then gives 4, 2, 3. A position past
        // the end, such as 9, is capped and puts it last.
        z.erase(std::remove(z.begin(), z.end(), control), z.end());
        z.insert(z.begin() + std::min<std::size_t>(value, z.size()), control);
        what = Change::ZOrder;
        break;
    }
    case ATTR_ON_COLOR: c->onColor = value; break;
    case ATTR_TEXT_BGCOLOR: c->textBgColor = value; break;
    case ATTR_TEXT_COLOR: c->textColor = value; break;
    case ATTR_TEXT_BOLD: c->bold = value != 0; break;
    case ATTR_CTRL_HEIGHT:
    case ATTR_CTRL_WIDTH:
        if (value < 0)
            return setError(UIE_OUT_OF_RANGE, "SetCtrlAttribute: negative size for " + name(p, c));
        if (attr == ATTR_CTRL_WIDTH)
            c->width = value;
        else {
            c->height = value;
            // A new height changes how many lines fit, so the count is derived again;
            // ATTR_VISIBLE_LINES does the reverse.
            if (c->kind == CTRL_TEXT_BOX)
                c->visibleLines = textBoxLines(value);
        }
        what = Change::Geometry;
        break;
    case ATTR_CTRL_TOP:
        c->top = value;
        what = Change::Geometry;
        break;
    case ATTR_CTRL_LEFT:
        c->left = value;
        what = Change::Geometry;
        break;
    case ATTR_VISIBLE_LINES:
        if (c->kind != CTRL_TEXT_BOX)
            return setError(UIE_BAD_ATTRIBUTE,
                            "SetCtrlAttribute: visible lines belong to text boxes, not to " + name(p, c));
        if (value < 1)
            return setError(UIE_OUT_OF_RANGE, "SetCtrlAttribute: a text box shows at least one line");
        c->visibleLines = value;
        // Set from the line count so that height and visible lines still agree.
        c->height = textBoxHeight(value);
        what = Change::Geometry;
        break;
    case ATTR_FIRST_VISIBLE_LINE:
        if (c->kind != CTRL_TEXT_BOX)
            return setError(UIE_BAD_ATTRIBUTE, "SetCtrlAttribute: first visible line belongs to text boxes");
        if (value < 0 || (value > 0 && value >= static_cast<int>(c->lines.size())))
            return setError(UIE_OUT_OF_RANGE,
                            "SetCtrlAttribute: " + name(p, c) + " has no line " + std::to_string(value));
        c->firstVisibleLine = value;
        what = Change::Lines;
        break;
    case ATTR_FIRST_VISIBLE_ROW:
        if (c->kind != CTRL_TABLE)
            return setError(UIE_BAD_ATTRIBUTE, "SetCtrlAttribute: first visible row belongs to tables");
        // Rows count from 1, unlike text box lines, so a table of 5 rows accepts 1 to 5. Row 1 is
        // accepted even when the table has none.
        if (value < 1 || (value > 1 && value > c->table.numRows()))
            return setError(UIE_OUT_OF_RANGE,
                            "SetCtrlAttribute: " + name(p, c) + " has no row " + std::to_string(value));
        c->table.firstVisibleRow = value;
        what = Change::Value;
        break;
    case ATTR_NO_EDIT_TEXT:
        if (c->kind != CTRL_TEXT_BOX && c->kind != CTRL_STRING)
            return setError(UIE_BAD_ATTRIBUTE, "SetCtrlAttribute: only text boxes and strings take no-edit");
        c->noEditText = value != 0;
        // The indicator flag follows no-edit in both directions, so allowing edits again also
        // makes the control a non-indicator.
        c->indicator = value != 0;
        break;
    case ATTR_SCROLL_BARS: c->scrollBars = value != 0; break;
    case ATTR_CTRL_TAB_POSITION: c->tabPosition = value; break;
    case ATTR_LABEL_TEXT:
    case ATTR_CALLBACK_NAME: return setError(UIE_BAD_TYPE, "SetCtrlAttribute: this attribute is text");
    case ATTR_TOTAL_LINES:
    case ATTR_CTRL_CONSTANT:
    case ATTR_CTRL_KIND: return setError(UIE_BAD_ATTRIBUTE, "SetCtrlAttribute: the attribute is read only");
    case ATTR_CELL_TYPE: return setError(UIE_BAD_ATTRIBUTE, "SetCtrlAttribute: a cell type belongs to one cell");
    }
    changed(p, c, what);
    return 0;
}

// The text counterpart of the overload above: only the label and the callback name can be written,
// and number attributes are refused as the wrong type.
int SetCtrlAttribute(int panel, int control, CtrlAttribute attr, const std::string &value)
{
    Panel *p;
    Control *c;
    if (int rc = find("SetCtrlAttribute", panel, control, &p, &c))
        return rc;
    if (attr == ATTR_LABEL_TEXT) {
        c->label = value;
    } else if (attr == ATTR_CALLBACK_NAME) {
        // bindCallback reads the name from the control, so the new name has to be stored before
        // binding. If it is not registered, the old name is put back to match the callback that is
        // still bound.
        std::string old = c->callbackName;
        c->callbackName = value;
        if (int rc = bindCallback("SetCtrlAttribute", p, c)) {
            c->callbackName = old;
            return rc;
        }
    } else if (attr == ATTR_CTRL_CONSTANT) {
        return setError(UIE_BAD_ATTRIBUTE, "SetCtrlAttribute: the constant is read only");
    } else {
        return setError(UIE_BAD_TYPE, "SetCtrlAttribute: this attribute is a number");
    }
    changed(p, c, Change::Attributes);
    return 0;
}

int GetCtrlAttribute(int panel, int control, CtrlAttribute attr, int *value)
{
    Panel *p;
    Control *c;
    if (int rc = find("GetCtrlAttribute", panel, control, &p, &c))
        return rc;
    switch (attr) {
    case ATTR_DIMMED: *value = c->dimmed; return 0;
    case ATTR_CTRL_VISIBLE: *value = c->visible; return 0;
    // The position is the index in zOrder, counted from the front: with order 4, 2, 3, control 2
    // is at position 1.
    case ATTR_ZPLANE_POSITION:
        *value = static_cast<int>(std::find(p->zOrder.begin(), p->zOrder.end(), control) - p->zOrder.begin());
        return 0;
    case ATTR_ON_COLOR: *value = c->onColor; return 0;
    case ATTR_TEXT_BGCOLOR: *value = c->textBgColor; return 0;
    case ATTR_TEXT_COLOR: *value = c->textColor; return 0;
    case ATTR_TEXT_BOLD: *value = c->bold; return 0;
    case ATTR_CTRL_HEIGHT: *value = c->height; return 0;
    case ATTR_CTRL_WIDTH: *value = c->width; return 0;
    case ATTR_CTRL_TOP: *value = c->top; return 0;
    case ATTR_CTRL_LEFT: *value = c->left; return 0;
    case ATTR_VISIBLE_LINES:
    case ATTR_TOTAL_LINES:
    case ATTR_FIRST_VISIBLE_LINE:
        // The three line attributes share one kind check, and the conditional below picks which to
        // return.
        if (c->kind != CTRL_TEXT_BOX)
            return setError(UIE_BAD_ATTRIBUTE, "GetCtrlAttribute: " + name(p, c) + " is not a text box");
        *value = attr == ATTR_VISIBLE_LINES ? c->visibleLines
            : attr == ATTR_TOTAL_LINES      ? static_cast<int>(c->lines.size())
                                            : c->firstVisibleLine;
        return 0;
    case ATTR_FIRST_VISIBLE_ROW:
        if (c->kind != CTRL_TABLE)
            return setError(UIE_BAD_ATTRIBUTE, "GetCtrlAttribute: " + name(p, c) + " is not a table");
        *value = c->table.firstVisibleRow;
        return 0;
    case ATTR_CTRL_KIND: *value = c->kind; return 0;
    case ATTR_NO_EDIT_TEXT: *value = c->noEditText; return 0;
    case ATTR_SCROLL_BARS: *value = c->scrollBars; return 0;
    case ATTR_CTRL_TAB_POSITION: *value = c->tabPosition; return 0;
    case ATTR_CELL_TYPE: return setError(UIE_BAD_ATTRIBUTE, "GetCtrlAttribute: a cell type belongs to one cell");
    // Text attributes leave the switch for the error at the end; the std::string overload reads
    // them.
    case ATTR_LABEL_TEXT:
    case ATTR_CALLBACK_NAME:
    case ATTR_CTRL_CONSTANT: break;
    }
    return setError(UIE_BAD_TYPE, "GetCtrlAttribute: this attribute is text");
}

int GetCtrlAttribute(int panel, int control, CtrlAttribute attr, std::string *value)
{
    Panel *p;
    Control *c;
    if (int rc = find("GetCtrlAttribute", panel, control, &p, &c))
        return rc;
    switch (attr) {
    case ATTR_LABEL_TEXT: *value = c->label; return 0;
    case ATTR_CALLBACK_NAME: *value = c->callbackName; return 0;
    case ATTR_CTRL_CONSTANT: *value = c->constant; return 0;
    default: return setError(UIE_BAD_TYPE, "GetCtrlAttribute: this attribute is a number");
    }
}

} // namespace ui
