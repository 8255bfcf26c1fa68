// The model behind the UI run-time: every panel, control, menu bar and pop-up
// state of the process, with the queue of operator input. The program changes
// it through ui.h; front ends (the Qt window, the scripted operator) read it,
// follow its changes through ModelObserver, and turn what the operator does
// into queued events with the operator* calls. Callbacks run only when the
// program calls ProcessSystemEvents or ProcessNextEvent.
#pragma once

#include "platform/ui/ui.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// Layout rules shared by the model and every front end. Labels of numerics,
// strings, rings, text boxes, list boxes and tables are drawn in a band of
// kLabelHeight pixels above the control; check boxes and LEDs carry theirs to
// the right; buttons show theirs on the face. Geometry never includes the label.
constexpr int kLabelHeight = 16;
constexpr int kTextBoxLineHeight = 16; // a text box is lines * this + padding high
constexpr int kTextBoxPadding = 6;
constexpr int kTabHeaderHeight = 24; // sheets start this far below the tab's top
constexpr int kTabMargin = 2;        // and this far in from its other edges
constexpr int kScreenWidth = 1280;   // the screen panels are centred on
constexpr int kScreenHeight = 1024;

// The edges of its panel a control keeps its distance to when the panel's
// window is made larger than the panel: both of a pair and the control
// grows; neither and it stays centred in the room. The panel's own size is
// the smallest its window gets, and at that size every control sits where
// its geometry says.
enum Anchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
constexpr unsigned kAnchorDefault = AnchorLeft | AnchorTop;

// Numeric data types of numeric controls.
enum class NumType { Int16, UInt16, Int32, UInt32, Double };

struct ListItem {
    std::string label;
    int value = 0;
};

struct TableColumn {
    std::string heading;
    int width = 80;
    int precision = -1; // decimals shown in this column; -1 = the table's
};

struct TableCell {
    double number = 0.0;
    std::string text;
    bool textCell = false; // a text cell in a table of numbers
    int bgColor = 0xFFFFFF;
    int textColor = 0x000000;
};

struct Table {
    bool textCells = false; // cells hold text instead of numbers
    int precision = 4;      // decimals shown for numeric cells, unless a column says
    std::vector<TableColumn> columns;
    std::vector<std::string> rowLabels; // may be shorter than the rows
    int rowHeight = 20;
    std::vector<std::vector<TableCell>> rows; // rows[y-1][x-1]
    Point activeCell{1, 1};
    int firstVisibleRow = 1;
    int numRows() const { return static_cast<int>(rows.size()); }
    int numColumns() const { return static_cast<int>(columns.size()); }
    bool holdsText(const TableCell &cell) const { return textCells || cell.textCell; }
    // Decimals shown in column x (1-based); 0 shows whole numbers.
    int precisionOf(int x) const
    {
        if (x < 1 || x > numColumns() || columns[x - 1].precision < 0)
            return precision;
        return columns[x - 1].precision;
    }
};

// The tab control that replaces a canvas: one sheet per loaded panel.
// The operator's choice shows at once, and input goes to the sheet on screen;
// the program sees the choice when it is dispatched, in turn with the input
// around it.
struct TabControl {
    std::vector<int> sheets; // panel handles, in order
    int shown = 0;           // index into sheets: the sheet on screen
    int active = 0;          // index into sheets: the sheet the program sees
};

struct GraphPlot {
    int handle = 0;
    std::vector<double> x, y;
    int color = 0x000000;
    PlotStyle style = PLOT_LINE_AND_DOTS;
    std::string name;
    bool emphasised = false;
    // Half-widths of vertical error bars, parallel to y: a bar from y - e to
    // y + e at the point. Empty, or 0 or NaN at a point: no bar there.
    std::vector<double> errorBars;
    bool hasErrorBar(std::size_t i) const { return i < errorBars.size() && errorBars[i] > 0.0; }
};

struct Graph {
    std::string xName, yName;
    std::vector<GraphPlot> plots;
    int nextHandle = 1;
};

struct Control {
    int id = 0;
    std::string constant;
    ControlKind kind = CTRL_COMMAND_BUTTON;
    std::string label;      // "__" marks the shortcut letter
    bool indicator = false; // shows values only; no operator input

    // Values: numbers for numerics, check boxes, switches, LEDs; text for
    // strings, text messages; rings and list boxes use items/index.
    double number = 0.0;
    std::string text;
    double startNumber = 0.0;
    std::string startText;

    // Numerics.
    NumType dataType = NumType::Double;
    bool hasRange = false;
    double minimum = 0.0, maximum = 0.0;
    double step = 1.0;
    int precision = 0; // decimals shown (doubles)
    bool scientific = false;

    // Binary switch texts (off = value 0, on = value 1).
    std::string offText, onText;

    // Attributes.
    bool dimmed = false;
    bool visible = true;
    bool opaque = false;     // decorations: hides what lies behind
    int onColor = 0x00FF00;  // LED
    int offColor = 0x404040; // LED
    int textColor = 0x000000;
    int textBgColor = 0xFFFFFF;
    bool bold = false;
    int top = 0, left = 0, height = 20, width = 80;
    unsigned anchor = kAnchorDefault;
    int tabPosition = 0;
    std::string font;  // "" = the window's default; "monospace" for fixed pitch
    std::string image; // pictures: a name the front end may draw

    std::string callbackName;
    CtrlCallback callback = nullptr;
    void *callbackData = nullptr; // as registered with the callback

    // Rings and list boxes.
    std::vector<ListItem> items;
    int index = -1; // current item, -1 when empty
    int startIndex = 0;

    // Text boxes. A change to the lines anywhere but after the last bumps
    // linesRevision, so that a view which has shown the first n lines of the
    // same revision need only add the lines after them.
    std::vector<std::string> lines;
    int linesRevision = 0;
    void replaceLines(std::vector<std::string> newLines)
    {
        lines = std::move(newLines);
        ++linesRevision;
    }
    int visibleLines = 1;
    int firstVisibleLine = 0;
    bool scrollBars = true;
    bool noEditText = false;

    Table table;    // tables
    TabControl tab; // tab controls
    Graph graph;    // graphs
};

struct MenuItem {
    int id = 0;
    std::string constant; // full constant, e.g. "MNU_SELECT_TARVO"
    std::string text;
    std::string callbackName;
    MenuCallback callback = nullptr;
    bool dimmed = false;
    void *callbackData = nullptr; // as registered with the callback
};

struct Menu {
    int id = 0;
    std::string constant; // e.g. "MNU_EXIT"
    std::string text;
    std::string callbackName; // a menu without items is operable itself
    MenuCallback callback = nullptr;
    void *callbackData = nullptr;
    std::vector<MenuItem> items;
};

struct MenuBar {
    int handle = 0;
    int resourceId = 0;
    std::string constant; // "MNU"
    int panel = 0;        // panel it belongs to
    std::vector<Menu> menus;
};

struct Panel {
    int handle = 0;
    int resourceId = 0; // 0 for panels built in code
    std::string constant;
    std::string title;
    int top = 0, left = 0, height = 100, width = 100;
    bool visible = false;
    int closeCtrl = 0;
    int parent = 0;
    int menuBar = 0; // handle, 0 = none
    int backColor = 0xD4D0C8;
    int activeCtrl = 0;                             // control with the input focus, 0 = none
    int hostPanel = 0;                              // tab sheets: the panel carrying the tab control
    int hostTab = 0;                                // tab sheets: the tab control's ID
    std::vector<std::unique_ptr<Control>> controls; // in ID order
    std::vector<int> zOrder;                        // control IDs, front first

    Control *control(int id);
    const Control *control(int id) const;
};

// Long work the program reports while it runs inside a callback.
struct Progress {
    int panel = 0;    // the window that shows it; 0 = no long work under way
    std::string what; // what is being done
    std::string unit; // what is counted, as after "из N": "слов", "шагов"
    int done = 0;
    int total = 0;
    double started = 0.0;    // the program's clock at the start
    double now = 0.0;        // and at the last report
    double held = 0.0;       // seconds the work waited for the operator, left out of the pace
    double heldSince = -1.0; // the clock when the wait under way began; < 0 = none
    bool active() const { return panel != 0; }
    double elapsed() const { return now - started; }
    // Seconds still to go at the pace so far; < 0 before there is a pace.
    double left() const;
    // Tenths of the work done, 0 to 10.
    int tenths() const;
};
// "Запись во флэш: 412 из 984 слов, прошло 4,9 с, осталось ≈ 7,0 с".
std::string progressText(const Progress &progress);
// "4,9 с", "2 мин 05 с".
std::string durationText(double seconds);

// What changed, so a front end can update only that. For tables: Value is
// the active cell and the scroll position, Cells the cells' contents and
// colours, Rows rows inserted.
enum class Change { Value, Attributes, Geometry, Items, Lines, Cells, Rows, Tab, ZOrder, Created };

// The rows of a table a change touched, 1-based; rows == 0 means all of them.
// For Change::Rows: the rows just inserted.
struct TableRows {
    int first = 1;
    int rows = 0;
    bool all() const { return rows <= 0; }
};

class ModelObserver {
public:
    virtual ~ModelObserver() = default;
    virtual void panelCreated(int /*panel*/) {}
    virtual void panelChanged(int /*panel*/) {} // title, geometry, colour, close control
    virtual void panelShown(int /*panel*/) {}
    virtual void panelHidden(int /*panel*/) {}
    virtual void panelDiscarded(int /*panel*/) {}
    virtual void controlChanged(int /*panel*/, int /*control*/, Change /*what*/) {}
    // A change to some rows of a table; observers that do not care see it as
    // a controlChanged.
    virtual void tableChanged(int panel, int control, Change what, TableRows /*where*/)
    {
        controlChanged(panel, control, what);
    }
    virtual void activeControlChanged(int /*panel*/, int /*control*/) {}
    virtual void popupsChanged() {} // a modal pop-up was installed or removed
    virtual void waitCursorChanged(bool /*on*/) {}
    virtual void progressChanged() {} // started, advanced or ended
    // An operation began or ended: what is refused (and shown dimmed) changed.
    virtual void busyChanged() {}
};

// One queued piece of operator input.
struct QueuedEvent {
    bool menu = false;
    int panel = 0;
    int control = 0; // control ID, or menu item ID for menus
    int event = EVENT_NONE;
    int data1 = 0, data2 = 0; // a tab choice: data1 is the chosen sheet's index
    int menuBar = 0;
    bool tabChoice = false; // no callback: the tab's active sheet changes when it runs
    // Set by the model: the events of one operator action share a group,
    // checked again as a whole when its first event is dispatched. target is
    // what the action was given to (control 0: the panel, or the menu item).
    int group = 0;
    int target = 0;
    bool exit = false;  // an exit input (see setExitControl)
    int busySerial = 0; // the operation under way when it was given; 0 = none
};

// A value the operator changed before the events of the change were queued,
// put back when the model refuses the change at its dispatch.
struct ValueBefore {
    int group = 0;
    int panel = 0;
    int control = 0;
    double number = 0.0;
    std::string text;
    std::vector<std::string> lines;
    int index = -1;
};

// A long operation under way (ui::BusyScope).
struct BusyFrame {
    int serial = 0;
    std::string operation;                    // as the operator reads it: "автоматическая поверка"
    bool finishes = false;                    // always runs to its end: a stop waits for it
    std::string interruption;                 // what breaking it off would do, for the notice
    std::vector<std::pair<int, int>> allowed; // (panel, control); control 0 = the whole panel
};

class Model {
public:
    // The one model of the process.
    static Model &instance();

    // ---- reading -------------------------------------------------------------
    const Panel *panel(int handle) const;
    const Control *control(int panel, int id) const;
    const MenuBar *menuBar(int handle) const;
    std::vector<int> panelHandles() const; // in creation order
    // Handle of the panel with this constant; prefers a visible one, the newest
    // among equals. 0 when none.
    int findPanel(const std::string &constant) const;
    // Control ID by its constant on a panel; 0 when none.
    int findControl(int panel, const std::string &constant) const;
    // Menu item (or operable menu) by its constant, e.g. "MNU_EXIT": sets the
    // menu bar handle and returns the item ID, 0 when none.
    int findMenuItem(const std::string &constant, int *menuBar) const;
    const std::vector<int> &popupStack() const { return popups_; } // bottom first
    // Whether input to the panel is blocked by a modal pop-up.
    bool blockedByPopup(int panel) const;
    // Whether a control lies behind an opaque decoration that is in front of it.
    bool covered(int panel, int id) const;
    bool waitCursor() const { return waitCursor_; }
    // The innermost long work under way; an inactive Progress when none.
    const Progress &progress() const;
    int progressDepth() const { return static_cast<int>(progress_.size()); }
    bool quitRequested() const { return quit_; }

    // ---- one operation at a time ----------------------------------------------------
    bool busy() const { return !busy_.empty(); }
    // The innermost operation under way; null when none.
    const BusyFrame *busyFrame() const { return busy_.empty() ? nullptr : &busy_.back(); }
    int outermostBusySerial() const { return busy_.empty() ? 0 : busy_.front().serial; }
    // Whether input to this control (0: the panel itself, a tab choice, its
    // close) is refused now because an operation runs. Exit inputs never are.
    bool refusedWhileBusy(int panel, int control) const;
    bool menuItemRefusedWhileBusy(int menuBar, int item) const;
    // Whether the window shows the control dimmed for the operation under way:
    // a control refused meanwhile, unless it is there to be read (indicators,
    // tables, text boxes, graphs), which stays readable and scrollable.
    bool dimmedWhileBusy(int panel, int id) const;
    // The operator clicked a control refused meanwhile; the status line says so.
    void tellRefusedControl(int panel, int id);
    bool isExitInput(int panel, int control) const;
    bool isExitMenuItem(int menuBar, int item) const;
    bool stopRequested() const { return stopRequested_; }
    // The operator's way out: operated during an operation it stops the
    // operation and runs only after the outermost one has ended.
    void setExitControl(int panel, int control);
    void setExitMenuItem(int menuBar, int item);
    // Where a refusal is told to the operator: a string control, the status line.
    void setStatusLine(int panel, int control);
    // The operator tried to use something refused while an operation runs
    // (what: how the window names it); the status line says so.
    void tellRefused(const std::string &what);
    // Writes a text of the run-time into the status line (when there is one).
    void setStatusText(const std::string &text);
    // The operator is gone (the script stopped): nobody answers from now on.
    bool operatorGone() const { return operatorGone_; }
    void setOperatorGone(bool gone) { operatorGone_ = gone; }

    void addObserver(ModelObserver *observer);
    void removeObserver(ModelObserver *observer);

    // ---- operator input ---------------------------------------------------------
    // Each returns 0 when the input was queued, or a UiError (lastErrorText says
    // why): unknown panel or control, a dimmed, hidden or covered control, an
    // indicator, a panel that is hidden or blocked by a modal pop-up.
    int operatorPress(int panel, int id); // buttons: commit
    // Numerics, strings, check boxes, switches: the value changes now, then
    // EVENT_VAL_CHANGED and EVENT_COMMIT are queued. Numbers are coerced into range.
    int operatorSetValue(int panel, int id, double value);
    int operatorSetText(int panel, int id, const std::string &text);
    // Rings and list boxes: the current item changes, then value-changed and
    // commit are queued; doubleClick adds EVENT_LEFT_DOUBLE_CLICK (list boxes).
    int operatorPick(int panel, int id, int index, bool doubleClick = false);
    // Moves the input focus: lost focus to the old control, got focus to the new.
    // control 0 takes the focus off the panel's controls.
    int operatorFocus(int panel, int id);
    int operatorActivateCell(int panel, int id, Point cell);
    // The sheet shows at once; the choice is queued like other input and the
    // active sheet the program reads changes when it is dispatched.
    int operatorChooseTab(int panel, int id, int sheetIndex);
    int operatorChooseMenu(int barHandle, int item);
    // Operates the panel's close control (refused when there is none).
    int operatorClose(int panel);
    // Scrolling by the operator: no events.
    int operatorScrollTextBox(int panel, int id, int firstVisibleLine);
    int operatorScrollTable(int panel, int id, int firstVisibleRow);

    bool hasPendingInput() const { return !queue_.empty(); }
    // Drops input nobody will handle (a new operator starts a new run).
    void discardPendingInput();
    // Runs every queued event through its callback (ProcessSystemEvents).
    void dispatchPending();
    // Runs the oldest queued event; false when none was queued (ProcessNextEvent).
    bool dispatchNext();

    // ---- used by the run-time itself -----------------------------------------------
    Panel *panelMut(int handle);
    Control *controlMut(int panel, int id);
    MenuBar *menuBarMut(int handle);
    int addPanel(std::unique_ptr<Panel> panel); // returns the new handle
    int addMenuBar(std::unique_ptr<MenuBar> bar);
    void removePanel(int handle);
    void pushPopup(int handle);
    int popPopup(int handle); // 0 = topmost; returns it or 0
    void setWaitCursor(bool on);
    // Long work nests: the innermost is shown, and the outer comes back when it ends.
    void pushProgress(const Progress &progress);
    void setProgress(const Progress &progress); // the innermost
    void popProgress();
    void setQuit(bool quit) { quit_ = quit; }
    // Returns the serial of the new operation.
    int beginBusy(const std::string &operation, bool finishes, const std::string &interruption);
    void allowDuringBusy(int serial, int panel, int control);
    // Ends the operation of that serial (and any left inside it). When the
    // outermost ends, input given meanwhile that it did not take is dropped,
    // and an exit given meanwhile is queued first.
    void endBusy(int serial);
    void requestStop();
    void clear(); // forget everything (tests)

    void notifyPanelCreated(int panel);
    void notifyPanelChanged(int panel);
    void notifyPanelShown(int panel);
    void notifyPanelHidden(int panel);
    void notifyControlChanged(int panel, int control, Change what);
    void notifyTableChanged(int panel, int control, Change what, TableRows where);
    void notifyActiveControl(int panel, int control);

    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;

private:
    Model() = default;
    int checkInput(int panel, int id, const Control **out);
    // The refusal of input to the panel (and control) for an operation under way, or 0.
    int checkBusy(int panel, int id);
    // One operator action: its events are queued as one group.
    int beginInput(int panel, int target);
    void enqueue(QueuedEvent event);
    void rememberValue(int panel, int id);
    void putValuesBack(int group);
    void dropGroup(int group);
    // Whether the action of this first event may still run; false drops it.
    bool stillAccepted(const QueuedEvent &event);
    void dispatch(const QueuedEvent &event);
    void activateSheet(int panel, int id, int sheetIndex);
    bool allowedByFrame(const BusyFrame &frame, int panel, int control) const;
    std::string nameForOperator(int panel, int control) const;
    void notifyBusyChanged();

    std::map<int, std::unique_ptr<Panel>> panels_;
    std::map<int, std::unique_ptr<MenuBar>> menuBars_;
    std::vector<int> order_;
    std::vector<int> popups_;
    std::deque<QueuedEvent> queue_;
    std::vector<ModelObserver *> observers_;
    int nextHandle_ = 1;
    int nextMenuBar_ = 1;
    bool waitCursor_ = false;
    std::vector<Progress> progress_;
    bool quit_ = false;
    int nextGroup_ = 1;
    int currentGroup_ = 0;  // of the action being queued
    int currentTarget_ = 0; // what it was given to
    int checkedGroup_ = 0;  // the group whose first event passed its check
    std::vector<ValueBefore> valuesBefore_;
    std::vector<BusyFrame> busy_;
    int nextBusySerial_ = 1;
    bool stopRequested_ = false;
    std::deque<QueuedEvent> deferredExits_;
    std::vector<std::pair<int, int>> exitControls_;  // (panel, control)
    std::vector<std::pair<int, int>> exitMenuItems_; // (menu bar, item)
    int statusPanel_ = 0, statusControl_ = 0;
    bool operatorGone_ = false;
};

// Sets the text lastErrorText() returns; returns code.
int setError(int code, const std::string &text);

} // namespace ui
