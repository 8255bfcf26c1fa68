// ui.h on the model: the program's side of the run-time.
#include "platform/ui/ui.h"

#include "platform/core/clock.h"
#include "platform/core/number_text.h"
#include "platform/core/termination.h"
#include "platform/ui/frontend.h"
#include "platform/ui/model.h"
#include "platform/ui/posted_work.h"
#include "platform/ui/uir_file.h"
#include "platform/ui/values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <limits>
#include <map>

namespace ui {

namespace {

// What a callback name stands for: the function and the pointer that goes with it. bindCallback
// and LoadPanel copy the pair into the control or menu item, so registering a name again later
// leaves those already bound with the earlier pair.
template <typename Callback> struct Registered {
    Callback fn = nullptr;
    void *data = nullptr;
};

// The map is a local static, built at the first call, so a registration made while other globals
// are still being initialised finds it ready. A global map would depend on the order in which
// translation units are initialised.
std::map<std::string, Registered<CtrlCallback>> &ctrlCallbacks()
{
    static std::map<std::string, Registered<CtrlCallback>> m;
    return m;
}

std::map<std::string, Registered<MenuCallback>> &menuCallbacks()
{
    static std::map<std::string, Registered<MenuCallback>> m;
    return m;
}

// Borrowed, not owned: nothing here deletes the front end or the renderer. Whoever installed one
// has to replace it or set it to null before destroying it, because later calls go straight
// through the pointer.
Frontend *currentFrontend = nullptr;
PictureRenderer *currentRenderer = nullptr;

Model &model() { return Model::instance(); }

// Names a panel, or a control on it, for error texts. Constants are preferred and numbers stand in
// for missing ones: "WC OK" with both constants, "panel 3 7" for control 7 without a constant on
// panel 3 without one.
std::string name(const Panel *p, const Control *c = nullptr)
{
    std::string s = p->constant.empty() ? "panel " + std::to_string(p->handle) : p->constant;
    if (c)
        s += " " + (c->constant.empty() ? std::to_string(c->id) : c->constant);
    return s;
}

// Looks up a panel, and a control on it when id != 0.
int find(const char *fn, int panel, int id, Panel **p, Control **c)
{
    *p = model().panelMut(panel);
    if (!*p)
        return setError(UIE_BAD_PANEL, std::string(fn) + ": unknown panel handle " + std::to_string(panel));
    // The test is on c, not on id. Operations on a whole panel pass a null c with 0 as a filler
    // id; a caller that does pass c gets the lookup whatever the id, so after a result of 0 it may
    // use *c without a check.
    if (c) {
        *c = (*p)->control(id);
        if (!*c)
            return setError(UIE_BAD_CONTROL,
                            std::string(fn) + ": panel " + name(*p) + " has no control " + std::to_string(id));
    }
    return 0;
}

// Builds one sentence from two halves, so what must read on after "and": with "takes no text" the
// message becomes "SetCtrlVal: WC OK is a <kind> and takes no text".
int badType(const char *fn, const Panel *p, const Control *c, const char *what)
{
    return setError(UIE_BAD_TYPE, std::string(fn) + ": " + name(p, c) + " is a " + kindName(c->kind) + " and " + what);
}

void changed(const Panel *p, const Control *c, Change what) { model().notifyControlChanged(p->handle, c->id, what); }

// Observers are told the row and not the column: a change at column 4, row 9 is reported as one
// row starting at row 9.
void cellChanged(const Panel *p, const Control *c, Point cell)
{
    model().notifyTableChanged(p->handle, c->id, Change::Cells, TableRows{cell.y, 1});
}

// ---- values ----------------------------------------------------------------------

int setNumber(const char *fn, int panel, int control, double value)
{
    Panel *p;
    Control *c;
    if (int rc = find(fn, panel, control, &p, &c))
        return rc;
    // A numeric control stores what coerceNumber makes of the value for that control, so a number
    // read back need not equal the one that was passed in.
    if (isNumericKind(c->kind)) {
        c->number = coerceNumber(*c, value);
    } else if (isListKind(c->kind)) {
        // For a ring or list box the number is an item's value, not its position. The comparison
        // is exact and the first match wins: with the values 5, 7, 7, setting 7 selects index 1.
        // When nothing matches, the selection stays as it was.
        auto it = std::find_if(c->items.begin(), c->items.end(), [&](auto &i) { return i.value == value; });
        if (it == c->items.end())
            return setError(UIE_OUT_OF_RANGE,
                            std::string(fn) + ": " + name(p, c) + " has no item with the value " +
                                std::to_string(static_cast<long long>(value)));
        c->index = static_cast<int>(it - c->items.begin());
    } else {
        return badType(fn, p, c, "takes no number");
    }
    // Sent also when the new value equals the old one, so observers cannot take this notice as
    // proof of a difference.
    changed(p, c, Change::Value);
    return 0;
}

// Shared by the integer and the double readers; integral says that the caller's variable is an
// integer. For a list it yields the value of the selected item. *value is written only on success,
// so a failed read leaves it alone.
int getNumber(const char *fn, int panel, int control, double *value, bool integral)
{
    Panel *p;
    Control *c;
    if (int rc = find(fn, panel, control, &p, &c))
        return rc;
    if (isNumericKind(c->kind)) {
        // The control's declared type decides, not the number it holds at the moment: a double
        // control is refused even while it holds 3.0. Otherwise the same program line would work
        // or fail depending on the value.
        if (integral && c->kind == CTRL_NUMERIC && c->dataType == NumType::Double)
            return badType(fn, p, c, "holds a double, not an integer");
        *value = c->number;
        return 0;
    }
    if (isListKind(c->kind)) {
        // ClearListCtrl leaves the index at -1, so an emptied list ends here instead of indexing
        // outside its items.
        if (c->index < 0 || c->index >= static_cast<int>(c->items.size()))
            return setError(UIE_OUT_OF_RANGE, std::string(fn) + ": " + name(p, c) + " has no items");
        *value = c->items[c->index].value;
        return 0;
    }
    return badType(fn, p, c, "holds no number");
}

// Reads as a double first and narrows afterwards. A value of 40000 fits an int but not a short,
// whose largest value is 32767, and -1 fits no unsigned type; both give UIE_BAD_TYPE and leave
// *out as it was.
template <class T> int getInteger(const char *fn, int panel, int control, T *out)
{
    double v;
    if (int rc = getNumber(fn, panel, control, &v, true))
        return rc;
    // The range has to be checked before the cast: converting a double to an integer type that
    // cannot hold it is undefined behaviour in C++, not a wrap-around.
    if (v < static_cast<double>(std::numeric_limits<T>::min()) ||
        v > static_cast<double>(std::numeric_limits<T>::max()))
        return setError(UIE_BAD_TYPE,
                        std::string(fn) + ": the value " + tv::generalText(v, 10) + " does not fit the variable's type");
    *out = static_cast<T>(v);
    return 0;
}

// Text goes to one of two places: a text box takes it as a list of lines and reports
// Change::Lines, while a string or text message keeps it whole in text and reports Change::Value.
int setText(const char *fn, int panel, int control, const std::string &text)
{
    Panel *p;
    Control *c;
    if (int rc = find(fn, panel, control, &p, &c))
        return rc;
    if (c->kind == CTRL_TEXT_BOX) {
        c->replaceLines(splitLines(text));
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

// The counterpart of setText: a text box is joined back from its lines, a string or text message
// is read from text. On any error *text keeps what the caller had in it.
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

// The kinds of control an operation takes, and what it says of any other.
struct KindCheck {
    // takes is the test for the control's kind; otherwise is the second half of badType's
    // sentence, used when the test fails.
    bool (*takes)(ControlKind);
    const char *otherwise;
};

bool isTable(ControlKind kind) { return kind == CTRL_TABLE; }
bool isTextBox(ControlKind kind) { return kind == CTRL_TEXT_BOX; }
bool isTab(ControlKind kind) { return kind == CTRL_TAB; }
bool isCanvas(ControlKind kind) { return kind == CTRL_CANVAS; }
bool isGraph(ControlKind kind) { return kind == CTRL_GRAPH; }

// The checks that onControl takes. With aTable a wrong control gives "... is a <kind> and is not a
// table". A further group of operations needs a kind test and such a sentence ending.
constexpr KindCheck aTable{isTable, "is not a table"};
constexpr KindCheck aList{isListKind, "is not a ring or list box"};
constexpr KindCheck aTextBox{isTextBox, "is not a text box"};
constexpr KindCheck aTab{isTab, "is not a tab control"};
constexpr KindCheck aCanvas{isCanvas, "is not a canvas"};
constexpr KindCheck aGraph{isGraph, "is not a graph"};

// body(panel, control) for operation fn once the control is found and of a
// kind it takes; the error otherwise.
template <class Body> int onControl(const char *fn, int panel, int control, const KindCheck &kind, Body body)
{
    // Finding the control and checking its kind both come before the body runs, so a body may use
    // the panel, the control and the part of the control that belongs to its kind without testing
    // them again.
    Panel *p;
    Control *c;
    if (int rc = find(fn, panel, control, &p, &c))
        return rc;
    if (!kind.takes(c->kind))
        return badType(fn, p, c, kind.otherwise);
    // The body's result is the operation's result. PlotXY returns a plot handle this way and
    // ConvertCanvasToTab a control id; the other bodies return 0 or an error code.
    return body(p, c);
}

// Cells count from 1, with x as the column and y as the row, while the storage counts from 0 and
// goes by row first: Point{2, 3} is rows[2][1]. The pointer leads into the row storage, so
// inserting or deleting rows makes it invalid.
TableCell *cellAt(const char *fn, Panel *p, Control *c, Point cell, int *rc)
{
    Table &t = c->table;
    // A table without rows has no valid cell at all, not even (1, 1), so it ends here too. *rc is
    // set on both ways out, which onTableCell counts on.
    if (cell.x < 1 || cell.x > t.numColumns() || cell.y < 1 || cell.y > t.numRows()) {
        *rc = setError(UIE_OUT_OF_RANGE,
                       std::string(fn) + ": " + name(p, c) + " has no cell (column " + std::to_string(cell.x) +
                           ", row " + std::to_string(cell.y) + "); it has " + std::to_string(t.numColumns()) +
                           " columns and " + std::to_string(t.numRows()) + " rows");
        return nullptr;
    }
    *rc = 0;
    return &t.rows[cell.y - 1][cell.x - 1];
}

// The same for one cell of a table: body(panel, control, cell).
template <class Body> int onTableCell(const char *fn, int panel, int control, Point cell, Body body)
{
    return onControl(fn, panel, control, aTable, [&](Panel *p, Control *c) {
        int rc;
        TableCell *tc = cellAt(fn, p, c, cell, &rc);
        // rc is passed on when there is no cell; otherwise the body's own result counts.
        return tc ? body(p, c, tc) : rc;
    });
}

// Turns the control's callback name into the function and data registered under it. The name is
// resolved here once, not at each event, so it must be registered before LoadPanel or
// SetCtrlAttribute needs it.
int bindCallback(const char *fn, const Panel *p, Control *c)
{
    // An empty name means no callback and is no error. Both pointers are cleared, so setting an
    // empty name through SetCtrlAttribute takes an earlier callback off.
    if (c->callbackName.empty()) {
        c->callback = nullptr;
        c->callbackData = nullptr;
        return 0;
    }
    // A name that is not found returns before the pointers are touched. SetCtrlAttribute relies on
    // that: it puts the old name back, and the name and the function agree again.
    auto it = ctrlCallbacks().find(c->callbackName);
    if (it == ctrlCallbacks().end())
        return setError(UIE_NO_CALLBACK,
                        std::string(fn) + ": callback " + c->callbackName + " of " + name(p, c) + " is not registered");
    c->callback = it->second.fn;
    c->callbackData = it->second.data;
    return 0;
}

// The file parsed last, kept while its text is unchanged: the program loads
// several panels from one file in a row.
int readCached(const std::string &path, const UirContents **out, std::string *error)
{
    // There is one cache for the whole program, and *out points into it. Parsing other text fills
    // the same object again, so a caller has to copy what it needs, as LoadPanel does with
    // clonePanel.
    static std::string cachedPath, cachedText;
    static UirContents cached;
    // The file is opened and read on each call; only the parsing is saved. A file edited while the
    // program runs is therefore noticed at the next load, because the texts are compared whole.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be opened";
        return UIE_FILE;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (cachedPath != path || cachedText != text.str()) {
        // The path is cleared before parsing and set again only after success. If readUirText
        // fails, whatever it left in cached is not taken for a parsed file at the next call, since
        // the empty path matches no file that was opened.
        cachedPath.clear();
        if (int rc = readUirText(text.str(), path, &cached, error))
            return rc;
        cachedPath = path;
        cachedText = text.str();
    }
    *out = &cached;
    return 0;
}

// Gives each load its own panel, so changes to a panel in use do not reach the cached file and the
// same resource can be loaded twice. The parent, the menu bar, visibility and the tab host are not
// copied: the new panel starts with Panel's defaults and the loaders fill in what they need. A new
// Panel field that is read from the file has to be added here as well.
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
    // The controls are held through unique_ptr, so the list cannot simply be copied; each control
    // is copied into an object of its own.
    for (auto &c : from.controls)
        p->controls.push_back(std::make_unique<Control>(*c));
    return p;
}

// Without a front end a question has nobody to answer it, so NoOperator is thrown instead of an
// answer being made up. The pop-up functions test ending() first, so a program that is shutting
// down takes its default answer and does not get this exception.
Frontend &operatorFor(const std::string &what)
{
    if (!currentFrontend)
        throw NoOperator("the program asks the operator (" + what + ") but there is no operator interface");
    return *currentFrontend;
}

} // namespace

// ---- callbacks ------------------------------------------------------------------------

void registerCallback(const std::string &n, CtrlCallback fn, void *callbackData)
{
    // Registering a name twice replaces the first entry. It has to happen before LoadPanel reads a
    // panel that uses the name, because the load fails with UIE_NO_CALLBACK otherwise.
    ctrlCallbacks()[n] = {fn, callbackData};
}
void registerMenuCallback(const std::string &n, MenuCallback fn, void *callbackData)
{
    // Menu callbacks have a map of their own, so a menu callback and a control callback may share
    // a name.
    menuCallbacks()[n] = {fn, callbackData};
}

namespace {

// Signals seen so far by an operation that always finishes.
int signalsAcknowledged = 0;

// A signal during work that must finish is told at once, on the terminal
// and in the status line, with what is left of the work; the program ends
// after it.
void acknowledgeSignals()
{
    // busyWaiting comes here again and again during one operation. Comparing the count with what
    // was already told gives one message per new signal instead of one per call; two signals
    // between two calls share a message.
    const int signals = tv::terminationSignalCount();
    if (signals <= signalsAcknowledged)
        return;
    // Work that may be stopped says nothing here, since StopRequested() already reports the signal
    // to it. The count is left alone in that case and is marked as told only further down, when a
    // message will really be written.
    const BusyFrame *frame = model().busyFrame();
    if (!frame || !frame->finishes)
        return;
    signalsAcknowledged = signals;
    const Progress &p = model().progress();
    std::string text;
    // With progress under way the text gives the remainder: a total of 10 with 7 done says that 3
    // are left. The unit is added if there is one, and the time only when left() is not negative.
    // Without progress only the operation is named.
    if (p.active()) {
        text = p.what + " завершается: осталось " + std::to_string(p.total - p.done);
        if (!p.unit.empty())
            text += " " + p.unit;
        if (p.left() >= 0.0)
            text += ", ≈ " + durationText(p.left());
    } else {
        text = "Завершается " + frame->operation;
    }
    if (!frame->interruption.empty())
        text += "; " + frame->interruption;
    // std::endl flushes, so the line is on the terminal at once and does not sit in a buffer while
    // the work goes on.
    std::cerr << text << std::endl;
    model().setStatusText(text);
}

// Installed by setFrontend as the companion of waits, so it runs while the program is waiting
// inside an operation. Signals are dealt with before the front end gets its turn, so the status
// text is already set when whileBusy runs.
void busyWaiting(double secondsLeft)
{
    acknowledgeSignals();
    if (currentFrontend)
        currentFrontend->whileBusy(secondsLeft);
}

} // namespace

// ---- one operation at a time -----------------------------------------------------------

BusyScope::BusyScope(const std::string &operation, BusyEnd end, const std::string &interruption)
    : serial_(model().beginBusy(operation, end == BusyEnd::Always, interruption))
{
    // Signals from before this operation are not told as if they had interrupted it. If two had
    // arrived by now, the first message comes with the third.
    if (end == BusyEnd::Always)
        signalsAcknowledged = tv::terminationSignalCount();
}

// Ends the operation in two steps: the front end takes the input given meanwhile, then the model
// closes the frame. The order matters, because the first step needs the model to be still busy
// with this scope as the outermost.
BusyScope::~BusyScope()
{
    // A destructor is noexcept by default, so an exception that left it would end the program
    // through std::terminate. Catching it here also makes sure that endBusy below is reached.
    try {
        // An inner scope skips this: when it ends, the outer operation is still running, and the
        // input waits until that one ends.
        if (currentFrontend && model().busy() && model().outermostBusySerial() == serial_)
            currentFrontend->takeInputGivenMeanwhile();
    } catch (...) {
        // Whatever the window had to say, the operation ends here.
    }
    model().endBusy(serial_);
}

void BusyScope::allow(int panel, int control) { model().allowDuringBusy(serial_, panel, control); }

bool Busy() { return model().busy(); }

// An empty string means that no operation is running.
std::string BusyOperation()
{
    const BusyFrame *frame = model().busyFrame();
    return frame ? frame->operation : std::string();
}

// Two sources count as a request to stop: RequestStop() and a termination signal to the process.
// Long work that polls this function needs no signal handling of its own.
bool StopRequested() { return model().stopRequested() || tv::terminationSignal() != 0; }

void RequestStop() { model().requestStop(); }

int SetStatusLine(int panel, int control)
{
    Panel *p;
    Control *c;
    if (int rc = find("SetStatusLine", panel, control, &p, &c))
        return rc;
    // These are the two kinds that setText writes as one piece of text. A text box is refused
    // although it also takes text.
    if (c->kind != CTRL_STRING && c->kind != CTRL_TEXT_MSG)
        return badType("SetStatusLine", p, c, "cannot be a status line");
    model().setStatusLine(panel, control);
    return 0;
}

int SetExitControl(int panel, int control)
{
    Panel *p;
    Control *c;
    // Only the existence of the control is checked; any kind may be the exit control.
    if (int rc = find("SetExitControl", panel, control, &p, &c))
        return rc;
    model().setExitControl(panel, control);
    return 0;
}

// Checks that the item can really be operated before the model is told, so a wrong number shows up
// at this call and not when the operator wants to leave.
int SetExitMenuItem(int menuBar, int item)
{
    const MenuBar *mb = model().menuBar(menuBar);
    if (!mb)
        return setError(UIE_BAD_PANEL, "SetExitMenuItem: unknown menu bar " + std::to_string(menuBar));
    bool found = false;
    for (const Menu &menu : mb->menus) {
        // A menu without items acts as an item itself, so its own id counts; a menu that has items
        // merely opens. If menu 3 holds items 4 and 5, then 4 and 5 are accepted and 3 is refused.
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

// A new operator starts a new run: the end of the last run and its unhandled
// input do not carry over.
void setFrontend(Frontend *f)
{
    // Setting the same front end again, or null, clears nothing. After a run has ended and its
    // front end is taken away, the quit flag can still be read until the next operator comes.
    if (f && f != currentFrontend) {
        model().setQuit(false);
        model().setOperatorGone(false);
        model().discardPendingInput();
        dropPostedWork();
    }
    currentFrontend = f;
    // The companion follows the front end: with none installed, waits do not call busyWaiting.
    tv::setWaitCompanion(f ? busyWaiting : nullptr);
}
Frontend *frontend() { return currentFrontend; }
void setPictureRenderer(PictureRenderer *r) { currentRenderer = r; }
PictureRenderer *pictureRenderer() { return currentRenderer; }

// ---- panels ----------------------------------------------------------------------------

int LoadPanel(int parent, const std::string &file, int resourceId)
{
    // Parent 0 means a panel without a parent, so it is not looked up. The result is the new
    // panel's handle or an error code; LoadTabSheet tells them apart by the sign, errors being
    // negative.
    if (parent && !model().panel(parent))
        return setError(UIE_BAD_PANEL, "LoadPanel: unknown parent panel " + std::to_string(parent));
    const UirContents *contents = nullptr;
    std::string error;
    if (int rc = readCached(file, &contents, &error))
        return setError(rc, "LoadPanel: " + error);
    // Resource numbers are looked up within this one file, so two files may use the same number
    // for different panels.
    auto it = std::find_if(contents->panels.begin(), contents->panels.end(),
                           [&](auto &p) { return p.panel->resourceId == resourceId; });
    if (it == contents->panels.end())
        return setError(UIE_BAD_RESOURCE,
                        "LoadPanel: " + file + " has no panel with resource number " + std::to_string(resourceId));
    // From here to addPanel the work is done on private copies. If a callback is missing, the
    // function returns, the copies are freed by their owners and the model has not changed.
    std::unique_ptr<Panel> panel = clonePanel(*it->panel);
    // bindCallback does not know the file, so its message is fetched, extended with the file name
    // and set again under the same code.
    for (auto &c : panel->controls)
        if (int rc = bindCallback("LoadPanel", panel.get(), c.get()))
            return setError(rc, lastErrorText() + " (" + file + ")");
    std::unique_ptr<MenuBar> bar;
    if (!it->menuBar.empty()) {
        // The bar is copied like the panel, so the binding below writes into the copy and the
        // cached file stays as it was parsed.
        for (auto &b : contents->menuBars)
            if (b->constant == it->menuBar)
                bar = std::make_unique<MenuBar>(*b);
        for (auto &menu : bar->menus) {
            // An empty name leaves the item without a callback and counts as success, as in
            // bindCallback. An unknown name stops the whole load.
            auto bindMenu = [&](const std::string &cb, MenuCallback *out, void **data) {
                if (cb.empty())
                    return 0;
                auto f = menuCallbacks().find(cb);
                if (f == menuCallbacks().end())
                    return setError(UIE_NO_CALLBACK,
                                    "LoadPanel: menu callback " + cb + " of " + bar->constant + " is not registered (" +
                                        file + ")");
                *out = f->second.fn;
                *data = f->second.data;
                return 0;
            };
            // The menu gets its own callback besides those of its items, because a menu without
            // items is operated directly.
            if (int rc = bindMenu(menu.callbackName, &menu.callback, &menu.callbackData))
                return rc;
            for (auto &item : menu.items)
                if (int rc = bindMenu(item.callbackName, &item.callback, &item.callbackData))
                    return rc;
        }
    }
    panel->parent = parent;
    // The panel gets its handle only here, and the bar needs that handle, so the bar can be
    // completed and added only afterwards. bar->panel has to be set before the move, which empties
    // bar.
    int handle = model().addPanel(std::move(panel));
    if (bar) {
        bar->panel = handle;
        model().panelMut(handle)->menuBar = model().addMenuBar(std::move(bar));
        // The panel went into the model without its bar, so observers are told once more now that
        // it has one.
        model().notifyPanelChanged(handle);
    }
    return handle;
}

int NewPanel(int parent, const std::string &constant, const std::string &title, int top, int left, int height,
             int width)
{
    if (parent && !model().panel(parent))
        return setError(UIE_BAD_PANEL, "NewPanel: unknown parent panel " + std::to_string(parent));
    // Zero is accepted as a size, and the position is not checked at all: negative top and left
    // are allowed.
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
    if (int rc = find("DisplayPanel", panel, 0, &p, nullptr))
        return rc;
    // The flag is set before the notice, so an observer that looks at the panel finds it visible.
    // The notice is sent also for a panel that was visible already.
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
    // A panel that was installed as a pop-up is taken off the pop-up list as well. For an ordinary
    // panel there is nothing to take off, and the result is ignored for that reason.
    model().popPopup(panel);
    model().notifyPanelHidden(panel);
    return 0;
}

int InstallPopup(int panel)
{
    Panel *p;
    if (int rc = find("InstallPopup", panel, 0, &p, nullptr))
        return rc;
    p->visible = true;
    // Pushed before the notice, so observers of the showing already find the panel among the
    // pop-ups.
    model().pushPopup(panel);
    model().notifyPanelShown(panel);
    return 0;
}

// Handle 0 leaves it to the model which pop-up goes. The model returns the handle it removed, and
// 0 if there was none, so the lines after that use removed and not panel.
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

// Sets a numeric attribute. A refused value returns before anything is written, so an error leaves
// the panel unchanged and sends no notice; an accepted one ends in notifyPanelChanged.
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
        // 0 takes the close control away and needs no lookup. Any other number must be a control
        // that is on the panel already, so the control has to be created first.
        if (value && !p->control(value))
            return setError(UIE_BAD_CONTROL,
                            "SetPanelAttribute: close control " + std::to_string(value) + " is not on " + name(p));
        p->closeCtrl = value;
        break;
    case ATTR_BACKCOLOR: p->backColor = value; break;
    // An action, not a lasting state: value is ignored and the position is worked out once from
    // the present size. A panel 200 lower than the screen gets top 100, one 50 higher than the
    // screen gets -25. A later change of size does not centre it again.
    case ATTR_CENTER_PANEL:
        p->top = (kScreenHeight - p->height) / 2;
        p->left = (kScreenWidth - p->width) / 2;
        break;
    case ATTR_TITLE:
    case ATTR_PANEL_CONSTANT: return setError(UIE_BAD_TYPE, "SetPanelAttribute: this attribute is text");
    case ATTR_VISIBLE:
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
    // The constant is text too, so it is singled out before the test below, which would call it a
    // number.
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
    // Centring leaves no value behind to read; what it did shows in top and left.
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

// ---- controls ------------------------------------------------------------------------------

int NewCtrl(int panel, ControlKind kind, const std::string &constant, const std::string &label, int top, int left,
            int height, int width)
{
    Panel *p;
    if (int rc = find("NewCtrl", panel, 0, &p, nullptr))
        return rc;
    if (height < 0 || width < 0)
        return setError(UIE_OUT_OF_RANGE, "NewCtrl: negative size for " + constant);
    auto c = std::make_unique<Control>();
    // Numbers start at 2 and go one past the highest on the panel: an empty panel gives 2, and the
    // ids 2, 3, 7 give 8. Gaps are not filled.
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
    // The count before the control is added, which puts it last: the fourth control gets position
    // 3.
    c->tabPosition = static_cast<int>(p->controls.size());
    // These kinds only show something, so they begin as indicators. ConvertCanvasToTab clears the
    // mark when a canvas becomes a tab control, and ATTR_NO_EDIT_TEXT sets or clears it for text
    // boxes and strings.
    c->indicator = kind == CTRL_TEXT_MSG || kind == CTRL_DECORATION || kind == CTRL_PICTURE || kind == CTRL_LED ||
        kind == CTRL_CANVAS || kind == CTRL_GRAPH;
    if (kind == CTRL_TEXT_BOX)
        c->visibleLines = textBoxLines(height);
    if (kind == CTRL_NUMERIC)
        c->precision = 2;
    p->controls.push_back(std::move(c));
    // The new control goes to the front of the order, the place that ATTR_ZPLANE_POSITION reports
    // as 0, and moves the others back by one.
    p->zOrder.insert(p->zOrder.begin(), id);
    // c was moved from above and is null by now, so the control is looked up again by its id.
    changed(p, p->control(id), Change::Created);
    return id;
}

// Integers travel as double like everything else. A double holds any 32-bit integer exactly, so
// nothing is lost on the way to setNumber.
int SetCtrlVal(int panel, int control, int value) { return setNumber("SetCtrlVal", panel, control, value); }
int SetCtrlVal(int panel, int control, unsigned value) { return setNumber("SetCtrlVal", panel, control, value); }
int SetCtrlVal(int panel, int control, double value) { return setNumber("SetCtrlVal", panel, control, value); }
int SetCtrlVal(int panel, int control, const char *value)
{
    // Must come before the call below, which builds a std::string from the pointer; doing that
    // from null is undefined behaviour.
    if (!value)
        return setError(UIE_BAD_TYPE, "SetCtrlVal: null text");
    return setText("SetCtrlVal", panel, control, value);
}
int SetCtrlVal(int panel, int control, const std::string &value)
{
    return setText("SetCtrlVal", panel, control, value);
}

// The type of the caller's variable picks the range check: a control holding 70000 reads into an
// int, but not into a short.
int GetCtrlVal(int panel, int control, int *value) { return getInteger("GetCtrlVal", panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned *value) { return getInteger("GetCtrlVal", panel, control, value); }
int GetCtrlVal(int panel, int control, short *value) { return getInteger("GetCtrlVal", panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned short *value)
{
    return getInteger("GetCtrlVal", panel, control, value);
}
int GetCtrlVal(int panel, int control, double *value) { return getNumber("GetCtrlVal", panel, control, value, false); }
int GetCtrlVal(int panel, int control, std::string *value) { return getText("GetCtrlVal", panel, control, value); }

int GetCtrlVal(int panel, int control, char *buffer, std::size_t size)
{
    // A size of 0 would make size - 1 below wrap round to a huge number, and there would be no
    // room for the closing zero either.
    if (!buffer || size == 0)
        return setError(UIE_OUT_OF_RANGE, "GetCtrlVal: no room for the text");
    std::string text;
    if (int rc = getText("GetCtrlVal", panel, control, &text))
        return rc;
    // A long text is cut and the call still succeeds: with a size of 4, "abcdef" becomes "abc" and
    // the closing zero. The size counts bytes and includes that zero.
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
}

// Puts the starting values back. number and text are restored whatever the kind; text boxes, lists
// and tables then get what they need besides.
int DefaultCtrl(int panel, int control)
{
    Panel *p;
    Control *c;
    if (int rc = find("DefaultCtrl", panel, control, &p, &c))
        return rc;
    c->number = c->startNumber;
    c->text = c->startText;
    if (c->kind == CTRL_TEXT_BOX) {
        c->replaceLines(splitLines(c->startText));
        c->firstVisibleLine = 0;
    }
    // The list may have become shorter since the start, so the starting index is limited to the
    // last item: index 4 with three items gives 2. An empty list gets -1, which means no
    // selection.
    if (isListKind(c->kind))
        c->index = c->items.empty() ? -1 : std::min(c->startIndex, static_cast<int>(c->items.size()) - 1);
    // The rows, colours and cell types stay; only the numbers and texts in the cells are cleared.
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

int SetCtrlAttribute(int panel, int control, CtrlAttribute attr, int value)
{
    Panel *p;
    Control *c;
    if (int rc = find("SetCtrlAttribute", panel, control, &p, &c))
        return rc;
    // The notice for plain attributes; the cases that move, reorder or scroll something replace
    // it. Errors return before any field is written, so a refused value changes nothing and nobody
    // is told.
    Change what = Change::Attributes;
    switch (attr) {
    case ATTR_DIMMED: c->dimmed = value != 0; break;
    case ATTR_CTRL_VISIBLE: c->visible = value != 0; break;
    case ATTR_ZPLANE_POSITION: {
        if (value < 0)
            return setError(UIE_OUT_OF_RANGE, "SetCtrlAttribute: negative z-plane position for " + name(p, c));
        // The control is taken out first and then put in at the wanted place, counted without it.
        // In the order 5, 6, 7, moving 5 to position 2 leaves 6, 7 and then gives 6, 7, 5. A
        // position past the end means last.
        auto &z = p->zOrder;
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
            // For a text box the height and the number of visible lines describe the same thing.
            // Each of the two attributes updates the other, here and in the case for visible
            // lines, and a third way to set one must do so too.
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
        // Rows count from 1, unlike the lines of a text box. Row 1 is accepted even for an empty
        // table.
        if (value < 1 || (value > 1 && value > c->table.numRows()))
            return setError(UIE_OUT_OF_RANGE,
                            "SetCtrlAttribute: " + name(p, c) + " has no row " + std::to_string(value));
        c->table.firstVisibleRow = value;
        what = Change::Value;
        break;
    case ATTR_NO_EDIT_TEXT:
        if (c->kind != CTRL_TEXT_BOX && c->kind != CTRL_STRING)
            return setError(UIE_BAD_ATTRIBUTE, "SetCtrlAttribute: only text boxes and strings take no-edit");
        // Turning editing off also makes the control an indicator, and turning it on again makes
        // it operable; the two flags move together here.
        c->noEditText = value != 0;
        c->indicator = value != 0;
        break;
    case ATTR_SCROLL_BARS: c->scrollBars = value != 0; break;
    case ATTR_CTRL_TAB_POSITION: c->tabPosition = value; break;
    case ATTR_LABEL_TEXT:
    case ATTR_CALLBACK_NAME: return setError(UIE_BAD_TYPE, "SetCtrlAttribute: this attribute is text");
    // The line count follows from the lines themselves, and the constant and kind are not set
    // through attributes.
    case ATTR_TOTAL_LINES:
    case ATTR_CTRL_CONSTANT:
    case ATTR_CTRL_KIND: return setError(UIE_BAD_ATTRIBUTE, "SetCtrlAttribute: the attribute is read only");
    case ATTR_CELL_TYPE: return setError(UIE_BAD_ATTRIBUTE, "SetCtrlAttribute: a cell type belongs to one cell");
    }
    changed(p, c, what);
    return 0;
}

int SetCtrlAttribute(int panel, int control, CtrlAttribute attr, const std::string &value)
{
    Panel *p;
    Control *c;
    if (int rc = find("SetCtrlAttribute", panel, control, &p, &c))
        return rc;
    if (attr == ATTR_LABEL_TEXT) {
        c->label = value;
    } else if (attr == ATTR_CALLBACK_NAME) {
        // The old name is kept because bindCallback reads the new one from the control. If that
        // name is not registered, the old one goes back and the control is as before, function
        // included.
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
    // The index in the panel's order, on the same scale that SetCtrlAttribute takes: 0 is the
    // first.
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
    // These three leave the switch and reach the error for text; the overload with a std::string
    // reads them.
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

// ---- rings and list boxes -------------------------------------------------------------------

int InsertListItem(int panel, int control, int index, const std::string &label, int value)
{
    return onControl("InsertListItem", panel, control, aList, [&](Panel *p, Control *c) {
        int count = static_cast<int>(c->items.size());
        // -1 means after the last item. The parameter itself is replaced, so the checks and the
        // insertion below need no special case for it.
        if (index == -1)
            index = count;
        if (index < 0 || index > count)
            return setError(UIE_OUT_OF_RANGE,
                            "InsertListItem: index " + std::to_string(index) + " outside 0.." + std::to_string(count) +
                                " of " + name(p, c));
        c->items.insert(c->items.begin() + index, ListItem{label, value});
        // Keeps the same item selected although the positions shift. With item 2 selected,
        // inserting at 1 moves the selection to 3 and inserting at 3 leaves it at 2. The first
        // item put into an empty list becomes the selected one.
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
        // No selection. The next InsertListItem turns it into 0, so a list filled again starts
        // with its first item selected.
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
    // An empty list is a normal answer here, -1 with success, whereas GetCtrlVal on the same list
    // reports an error because it has no value to give.
    return onControl("GetCtrlIndex", panel, control, aList, [&](Panel *, Control *c) {
        *index = c->items.empty() ? -1 : c->index;
        return 0;
    });
}

int SetCtrlIndex(int panel, int control, int index)
{
    return onControl("SetCtrlIndex", panel, control, aList, [&](Panel *p, Control *c) {
        // -1 is refused too: a selection cannot be taken away through this call, only through
        // ClearListCtrl.
        if (index < 0 || index >= static_cast<int>(c->items.size()))
            return setError(UIE_OUT_OF_RANGE, "SetCtrlIndex: " + name(p, c) + " has no item " + std::to_string(index));
        c->index = index;
        changed(p, c, Change::Value);
        return 0;
    });
}

int GetValueFromIndex(int panel, int control, int index, int *value)
{
    // Reads the item at a position without touching the selection; GetCtrlVal gives the value of
    // the selected one.
    return onControl("GetValueFromIndex", panel, control, aList, [&](Panel *p, Control *c) {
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

// ---- text boxes --------------------------------------------------------------------------------

int ResetTextBox(int panel, int control, const std::string &text)
{
    // Does to a text box what SetCtrlVal with a text does, but refuses strings and text messages
    // instead of writing to them.
    return onControl("ResetTextBox", panel, control, aTextBox, [&](Panel *p, Control *c) {
        c->replaceLines(splitLines(text));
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
        // The text goes in as one entry and is not split, unlike the text given to ResetTextBox.
        c->lines.insert(c->lines.begin() + index, line);
        // The revision rises when lines already there change places. With five lines, inserting at
        // 2 counts and inserting at 5 does not: an append leaves the earlier lines where they
        // were, so a reader who knows how many it has seen can go on from there.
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

// ---- tables ---------------------------------------------------------------------------------------

int InsertTableRows(int panel, int control, int index, int count)
{
    return onControl("InsertTableRows", panel, control, aTable, [&](Panel *p, Control *c) {
        Table &t = c->table;
        // -1 appends. Rows count from 1, so the place after the last of 10 rows is 11, which is
        // also the highest index accepted below.
        if (index == -1)
            index = t.numRows() + 1;
        if (index < 1 || index > t.numRows() + 1 || count < 1)
            return setError(UIE_OUT_OF_RANGE,
                            "InsertTableRows: cannot insert " + std::to_string(count) + " rows at row " +
                                std::to_string(index) + " of " + name(p, c));
        // New cells take the control's text background as it is now. Each new row is as wide as
        // the column list; cellAt checks a column against the table's columns and then indexes the
        // row, so a shorter row would be read past its end.
        TableCell blank;
        blank.bgColor = c->textBgColor;
        t.rows.insert(t.rows.begin() + (index - 1), count, std::vector<TableCell>(t.columns.size(), blank));
        model().notifyTableChanged(p->handle, c->id, Change::Rows, TableRows{index, count});
        return 0;
    });
}

int DeleteTableRows(int panel, int control, int index, int count)
{
    return onControl("DeleteTableRows", panel, control, aTable, [&](Panel *p, Control *c) {
        Table &t = c->table;
        // -1 deletes from index to the end: with 10 rows and index 4 the count becomes 7, which is
        // rows 4 to 10. A count of 0 passes the check and deletes nothing.
        if (count == -1)
            count = t.numRows() - index + 1;
        if (index < 1 || count < 0 || index + count - 1 > t.numRows())
            return setError(UIE_OUT_OF_RANGE,
                            "DeleteTableRows: cannot delete " + std::to_string(count) + " rows at row " +
                                std::to_string(index) + " of " + name(p, c));
        t.rows.erase(t.rows.begin() + (index - 1), t.rows.begin() + (index - 1 + count));
        // The active cell and the first row shown stay on rows that are there.
        t.activeCell.y = std::clamp(t.activeCell.y, 1, std::max(1, t.numRows()));
        // A table that has become empty keeps 1 in both places. std::max is needed for that,
        // because std::clamp is undefined when its upper limit lies below the lower one.
        t.firstVisibleRow = std::clamp(t.firstVisibleRow, 1, std::max(1, t.numRows()));
        changed(p, c, Change::Items);
        return 0;
    });
}

int GetNumTableRows(int panel, int control, int *count)
{
    return onControl("GetNumTableRows", panel, control, aTable, [&](Panel *, Control *c) {
        *count = c->table.numRows();
        return 0;
    });
}

int SetTableCellVal(int panel, int control, Point cell, double value)
{
    return onTableCell("SetTableCellVal", panel, control, cell, [&](Panel *p, Control *c, TableCell *tc) {
        // Nothing is converted: a cell takes a number or a text according to its type, and the
        // other kind is an error that leaves the cell alone. SetTableCellAttribute with
        // ATTR_CELL_TYPE changes the type first.
        if (c->table.holdsText(*tc))
            return badType("SetTableCellVal", p, c, "holds text in that cell");
        tc->number = value;
        cellChanged(p, c, cell);
        return 0;
    });
}

int SetTableCellVal(int panel, int control, Point cell, const std::string &value)
{
    return onTableCell("SetTableCellVal", panel, control, cell, [&](Panel *p, Control *c, TableCell *tc) {
        if (!c->table.holdsText(*tc))
            return badType("SetTableCellVal", p, c, "holds a number in that cell");
        tc->text = value;
        cellChanged(p, c, cell);
        return 0;
    });
}

int GetTableCellVal(int panel, int control, Point cell, double *value)
{
    return onTableCell("GetTableCellVal", panel, control, cell, [&](Panel *p, Control *c, TableCell *tc) {
        if (c->table.holdsText(*tc))
            return badType("GetTableCellVal", p, c, "holds text in that cell");
        *value = tc->number;
        return 0;
    });
}

// The type of a cell of a table of numbers; a table of text has only text.
static int cellType(const char *fn, const Table &t, TableCell *tc, int value, bool set, int *out)
{
    // One function for both directions: set decides whether value is applied or out is filled.
    // Callers pass null for out when setting and 0 for value when reading, so the unused one must
    // not be touched.
    if (!set) {
        *out = t.holdsText(*tc) ? VAL_CELL_STRING : VAL_CELL_NUMERIC;
        return 0;
    }
    if (value != VAL_CELL_NUMERIC && value != VAL_CELL_STRING)
        return setError(UIE_OUT_OF_RANGE, std::string(fn) + ": no cell type " + std::to_string(value));
    if (t.textCells && value == VAL_CELL_NUMERIC)
        return setError(UIE_BAD_ATTRIBUTE, std::string(fn) + ": a table of text has no numeric cells");
    const bool text = value == VAL_CELL_STRING;
    // Changing the type empties the cell, so no number is left behind a text or the other way
    // round. Setting the type it already has keeps the contents, and in a table of text the cell's
    // own flag is left alone.
    if (tc->textCell != text && !t.textCells) {
        tc->textCell = text;
        tc->text.clear();
        tc->number = 0.0;
    }
    return 0;
}

static int cellColour(const char *fn, CtrlAttribute attr, TableCell *tc, int value, bool set, int *out)
{
    // Picks the field once for reading and writing. Any other attribute gives null and ends in the
    // error, so a new colour attribute needs its place in this line.
    int *field = attr == ATTR_TEXT_BGCOLOR ? &tc->bgColor : attr == ATTR_TEXT_COLOR ? &tc->textColor : nullptr;
    if (!field)
        return setError(UIE_BAD_ATTRIBUTE,
                        std::string(fn) + ": cells take only text and background colours and a cell type");
    if (set)
        *field = value;
    else
        *out = *field;
    return 0;
}

int SetTableCellAttribute(int panel, int control, Point cell, CtrlAttribute attr, int value)
{
    return onTableCell("SetTableCellAttribute", panel, control, cell, [&](Panel *p, Control *c, TableCell *tc) {
        const int rc = attr == ATTR_CELL_TYPE ? cellType("SetTableCellAttribute", c->table, tc, value, true, nullptr)
                                              : cellColour("SetTableCellAttribute", attr, tc, value, true, nullptr);
        if (rc)
            return rc;
        cellChanged(p, c, cell);
        return 0;
    });
}

int GetTableCellAttribute(int panel, int control, Point cell, CtrlAttribute attr, int *value)
{
    return onTableCell("GetTableCellAttribute", panel, control, cell, [&](Panel *, Control *c, TableCell *tc) {
        if (attr == ATTR_CELL_TYPE)
            return cellType("GetTableCellAttribute", c->table, tc, 0, false, value);
        return cellColour("GetTableCellAttribute", attr, tc, 0, false, value);
    });
}

int SetTableCellRangeAttribute(int panel, int control, Rect cells, CtrlAttribute attr, int value)
{
    return onControl("SetTableCellRangeAttribute", panel, control, aTable, [&](Panel *p, Control *c) {
        // Has to come before the corners: with a width of 0 the second corner would lie left of
        // the first and might still be a real cell.
        if (cells.height < 1 || cells.width < 1)
            return setError(UIE_OUT_OF_RANGE, "SetTableCellRangeAttribute: empty range of cells");
        // Check both corners before touching anything.
        int rc;
        // Two corners are enough because the range is a rectangle. Left 2, top 3, width 2 and
        // height 4 give the cells (2, 3) and (3, 6); if both are there, so is what lies between
        // them.
        if (!cellAt("SetTableCellRangeAttribute", p, c, Point{cells.left, cells.top}, &rc) ||
            !cellAt("SetTableCellRangeAttribute", p, c,
                    Point{cells.left + cells.width - 1, cells.top + cells.height - 1}, &rc))
            return rc;
        // Checked once before the loop, so cellColour cannot fail in it. That is why the loop
        // ignores its result and gives it no operation name. Cell types are not set by range.
        if (attr != ATTR_TEXT_BGCOLOR && attr != ATTR_TEXT_COLOR)
            return setError(UIE_BAD_ATTRIBUTE,
                            "SetTableCellRangeAttribute: cells take only text and background colours and a cell type");
        for (int y = cells.top; y < cells.top + cells.height; ++y)
            for (int x = cells.left; x < cells.left + cells.width; ++x)
                cellColour("", attr, &c->table.rows[y - 1][x - 1], value, true, nullptr);
        // One notice covers the whole range: top 3 and height 4 report four rows from row 3, not
        // one notice per cell.
        model().notifyTableChanged(p->handle, c->id, Change::Cells, TableRows{cells.top, cells.height});
        return 0;
    });
}

int SetActiveTableCell(int panel, int control, Point cell)
{
    return onTableCell("SetActiveTableCell", panel, control, cell, [&](Panel *p, Control *c, TableCell *) {
        // Only the active cell changes; the first visible row stays, so this does not scroll the
        // table to the cell.
        c->table.activeCell = cell;
        changed(p, c, Change::Value);
        return 0;
    });
}

int GetActiveTableCell(int panel, int control, Point *cell)
{
    return onControl("GetActiveTableCell", panel, control, aTable, [&](Panel *, Control *c) {
        *cell = c->table.activeCell;
        return 0;
    });
}

// ---- tab control ---------------------------------------------------------------------------------

// ---- graphs --------------------------------------------------------------------

int PlotXY(int panel, int control, const double *x, const double *y, int count, int color, PlotStyle style,
           const std::string &name, bool emphasised)
{
    return onControl("PlotXY", panel, control, aGraph, [&](Panel *p, Control *c) {
        // Null arrays are fine for a plot without points. The parameter name hides the function of
        // the same name, which is why it is called as ::ui::name here.
        if (count < 0 || (count > 0 && (!x || !y)))
            return setError(UIE_OUT_OF_RANGE, "PlotXY: " + ::ui::name(p, c) + ": no points given");
        GraphPlot plot;
        // Handles come from a counter in the graph that DeleteGraphPlot does not turn back, so the
        // handle of a deleted plot is not given to a later one.
        plot.handle = c->graph.nextHandle++;
        // The points are copied, so the caller may free or reuse its arrays after the call.
        plot.x.assign(x, x + count);
        plot.y.assign(y, y + count);
        plot.color = color;
        plot.style = style;
        plot.name = name;
        plot.emphasised = emphasised;
        c->graph.plots.push_back(std::move(plot));
        changed(p, c, Change::Value);
        return c->graph.plots.back().handle;
    });
}

int SetPlotErrorBars(int panel, int control, int plot, const double *halfWidths, int count)
{
    return onControl("SetPlotErrorBars", panel, control, aGraph, [&](Panel *p, Control *c) {
        auto &plots = c->graph.plots;
        auto it = std::find_if(plots.begin(), plots.end(), [&](const GraphPlot &g) { return g.handle == plot; });
        if (it == plots.end())
            return setError(UIE_OUT_OF_RANGE,
                            "SetPlotErrorBars: " + ::ui::name(p, c) + " has no plot " + std::to_string(plot));
        // There must be one half-width per point. A count of 0 is the way to take the bars off a
        // plot again, and halfWidths may then be null.
        if (count != 0 && (!halfWidths || count != static_cast<int>(it->y.size())))
            return setError(UIE_OUT_OF_RANGE,
                            "SetPlotErrorBars: " + ::ui::name(p, c) + ": plot " + std::to_string(plot) + " has " +
                                std::to_string(it->y.size()) + " points, not " + std::to_string(count));
        // A bar is a length: negative or endless ones are a caller's fault, not a picture.
        for (int i = 0; i < count; ++i)
            if (halfWidths[i] < 0.0 || std::isinf(halfWidths[i]))
                return setError(UIE_OUT_OF_RANGE,
                                "SetPlotErrorBars: " + ::ui::name(p, c) + ": half-width " +
                                    tv::generalText(halfWidths[i]) + " at point " + std::to_string(i + 1));
        // Reached only after the whole array has passed, so a refused value at the last point
        // leaves the former bars in place.
        it->errorBars.assign(halfWidths, halfWidths + count);
        changed(p, c, Change::Value);
        return 0;
    });
}

int DeleteGraphPlot(int panel, int control, int plot)
{
    return onControl("DeleteGraphPlot", panel, control, aGraph, [&](Panel *p, Control *c) {
        auto &plots = c->graph.plots;
        // -1 removes the lot and succeeds on an empty graph too. Removing a single plot does not
        // disturb the handles of the others, since a handle is not a position.
        if (plot == -1) {
            plots.clear();
        } else {
            auto it = std::find_if(plots.begin(), plots.end(), [&](const GraphPlot &g) { return g.handle == plot; });
            if (it == plots.end())
                return setError(UIE_OUT_OF_RANGE,
                                "DeleteGraphPlot: " + ::ui::name(p, c) + " has no plot " + std::to_string(plot));
            plots.erase(it);
        }
        changed(p, c, Change::Value);
        return 0;
    });
}

int SetAxisNames(int panel, int control, const std::string &x, const std::string &y)
{
    return onControl("SetAxisNames", panel, control, aGraph, [&](Panel *p, Control *c) {
        c->graph.xName = x;
        c->graph.yName = y;
        changed(p, c, Change::Value);
        return 0;
    });
}

int GetNumGraphPlots(int panel, int control, int *count)
{
    return onControl("GetNumGraphPlots", panel, control, aGraph, [&](Panel *, Control *c) {
        *count = static_cast<int>(c->graph.plots.size());
        return 0;
    });
}

int ConvertCanvasToTab(int panel, int canvas)
{
    return onControl("ConvertCanvasToTab", panel, canvas, aCanvas, [&](Panel *p, Control *c) {
        // The control is changed in place and keeps its id, constant, position and size; the id is
        // returned as that of the tab control. It is no longer an indicator, because the operator
        // can choose sheets. LoadTabSheet accepts it from here on.
        c->kind = CTRL_TAB;
        c->indicator = false;
        changed(p, c, Change::Tab);
        return canvas;
    });
}

int LoadTabSheet(int panel, int tab, const std::string &file, int resourceId, int *sheet)
{
    return onControl("LoadTabSheet", panel, tab, aTab, [&](Panel *p, Control *c) {
        // The sheet is a panel of its own with this one as its parent. p and c are used again
        // after the load, so adding a panel to the model must not move the panels and controls
        // already in it.
        int handle = LoadPanel(panel, file, resourceId);
        if (handle < 0)
            return handle;
        Panel *s = model().panelMut(handle);
        // These two fields tie the sheet to its tab control. Its position from the file is
        // replaced, so that it sits below the headers.
        s->hostPanel = panel;
        s->hostTab = tab;
        s->top = kTabHeaderHeight;
        s->left = kTabMargin;
        s->visible = true;
        // The tab grows to hold its largest sheet.
        c->height = std::max(c->height, s->height + kTabHeaderHeight + kTabMargin);
        // The width needs a margin on both sides; the height needs the header above and one margin
        // below. Taking the larger value means that a small sheet added later does not shrink the
        // tab around a big one.
        c->width = std::max(c->width, s->width + 2 * kTabMargin);
        c->tab.sheets.push_back(handle);
        model().notifyPanelChanged(handle);
        changed(p, c, Change::Tab);
        // The handle goes out through the pointer, which may be null, while the result is 0,
        // unlike LoadPanel, which returns the handle. The sheet that was active stays so.
        if (sheet)
            *sheet = handle;
        return 0;
    });
}

int GetActiveTabSheet(int panel, int tab, int *sheet)
{
    return onControl("GetActiveTabSheet", panel, tab, aTab, [&](Panel *, Control *c) {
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
        // Read before the next line overwrites it. The sheet was found above, so the list is not
        // empty at this point.
        int old = c->tab.sheets[c->tab.shown];
        c->tab.active = c->tab.shown = static_cast<int>(it - c->tab.sheets.begin());
        changed(p, c, Change::Tab);
        // Choosing the sheet that is shown already still reports the tab change, but hides and
        // shows nothing. Otherwise the old sheet is reported hidden before the new one is reported
        // shown.
        if (old != sheet) {
            model().notifyPanelHidden(old);
            model().notifyPanelShown(sheet);
        }
        return 0;
    });
}

int GetPanelMenuBar(int panel)
{
    Panel *p;
    if (int rc = find("GetPanelMenuBar", panel, 0, &p, nullptr))
        return rc;
    return p->menuBar;
}

// ---- pop-ups -------------------------------------------------------------------------------------

// After a signal asked the program to end nobody may be there to answer, and
// the end must not wait for anyone: a message goes to standard error, every
// question is answered no, a file selection chooses none.
namespace {
// True after a termination signal or when the model says that the operator has gone. setFrontend
// clears the second for a new operator, but not the first.
bool ending() { return tv::terminationSignal() != 0 || model().operatorGone(); }
} // namespace

int MessagePopup(const std::string &title, const std::string &message)
{
    if (ending()) {
        // The message is still written out, because nothing else would tell what the program had
        // to say; 0 is returned as if it had been read.
        std::cerr << title << ": " << message << std::endl;
        return 0;
    }
    return operatorFor("message \"" + title + "\": \"" + message + "\"").messagePopup(title, message);
}

int ConfirmPopup(const std::string &title, const std::string &message)
{
    if (ending())
        return 0;
    return operatorFor("confirmation \"" + title + "\": \"" + message + "\"").confirmPopup(title, message);
}

int YesNoPopup(const std::string &title, const std::string &message)
{
    if (ending())
        return 0;
    return operatorFor("question \"" + title + "\": \"" + message + "\"").yesNoPopup(title, message);
}

int YesNoAllPopup(const std::string &title, const std::string &message, const std::string &allLabel)
{
    // The same refusal as the 0 of the questions above, in the constant that belongs to this
    // three-way answer. "All" is not assumed on the operator's behalf.
    if (ending())
        return VAL_ANSWER_NO;
    return operatorFor("question \"" + title + "\": \"" + message + "\"").yesNoAllPopup(title, message, allLabel);
}

int FileSelectPopup(const FileSelectOptions &options, std::string *path)
{
    // Tested before ending(), so a call without a place for the path is an error in either case.
    // When the program is ending, *path is left as it was.
    if (!path)
        return setError(UIE_BAD_TYPE, "FileSelectPopup: no place for the path");
    if (ending())
        return VAL_NO_FILE_SELECTED;
    return operatorFor("file selection \"" + options.title + "\"").fileSelectPopup(options, path);
}

void SetWaitCursor(int on)
{
    // The model keeps the state too, so GetWaitCursorState answers correctly with no front end
    // installed.
    model().setWaitCursor(on != 0);
    if (currentFrontend)
        currentFrontend->setWaitCursor(on != 0);
}

int GetWaitCursorState() { return model().waitCursor() ? 1 : 0; }

// ---- events ---------------------------------------------------------------------------------------

int ProcessSystemEvents()
{
    // Input is fetched first, so that what the front end hands to the model is dispatched within
    // the same call. Posted work runs before the events.
    if (currentFrontend)
        currentFrontend->pumpInput();
    runPostedWork();
    model().dispatchPending();
    return 0;
}

int ProcessNextEvent()
{
    if (currentFrontend)
        currentFrontend->pumpInput();
    // The result is kept in a variable so that dispatchNext() is called in any case. Written as
    // runPostedWork() || dispatchNext(), the || would skip the event whenever posted work had run.
    const bool ran = runPostedWork();
    return model().dispatchNext() || ran ? 1 : 0;
}

int ProcessPostedCalls() { return runPostedWork() ? 1 : 0; }

// Returns 1 when there is something to process and 0 when the time is up or the program is to end.
// It dispatches nothing itself; a caller follows it with ProcessNextEvent or ProcessSystemEvents.
int WaitForEvent(double timeoutSeconds)
{
    if (model().quitRequested() || ending())
        return 0;
    // What is already waiting must be seen before the wait, or the program would sleep with work
    // at hand.
    if (model().hasPendingInput() || workPosted())
        return 1;
    // Looks again after the wait, because input or posted work may have reached the queues even
    // when the front end itself reports none.
    if (currentFrontend)
        return currentFrontend->waitForInput(timeoutSeconds) || model().hasPendingInput() || workPosted() ? 1 : 0;
    // Without a front end a limited wait simply passes the time on the current clock. A negative
    // timeout has no limit, and with nobody to end it the exception is thrown instead of hanging.
    if (timeoutSeconds >= 0.0) {
        tv::currentClock().delay(timeoutSeconds);
        return 0;
    }
    throw NoOperator("the program waits for the operator but there is no operator interface");
}

int QuitUserInterface(int code)
{
    // The flag is set before the front end hears of it, so quitRequested() is already true inside
    // its quit(). WaitForEvent returns 0 from then on, until setFrontend brings a new operator.
    model().setQuit(true);
    if (currentFrontend)
        currentFrontend->quit(code);
    return 0;
}

// ---- pictures ---------------------------------------------------------------------------------------

int SavePanelPicture(int panel, const std::string &pngPath)
{
    Panel *p;
    if (int rc = find("SavePanelPicture", panel, 0, &p, nullptr))
        return rc;
    // Without a renderer the call fails and names the file that was not written, so a program
    // cannot take a missing picture for a saved one.
    if (!currentRenderer)
        return setError(UIE_FILE, "SavePanelPicture: no picture renderer is set, " + pngPath + " not written");
    std::string error;
    if (!currentRenderer->renderPanel(panel, pngPath, &error))
        return setError(UIE_FILE, "SavePanelPicture: " + pngPath + ": " + error);
    return 0;
}

} // namespace ui
