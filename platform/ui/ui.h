// The user-interface run-time as the program sees it: panels and controls
// addressed by handle and ID, values, attributes, tables, lists, text boxes,
// pop-ups and event processing. No GUI toolkit behind this header: the model
// is the one source of truth; the window and the scripted operator only show
// and drive it.
//
// Every call returns a status: >= 0 success, < 0 a UiError. Bad handles, IDs,
// types, rows or cells never crash and never write elsewhere.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace ui {

// ---- results -------------------------------------------------------------
enum UiError {
    UIE_NO_ERROR = 0,
    UIE_BAD_PANEL = -1,     // unknown or discarded panel handle
    UIE_BAD_CONTROL = -2,   // no such control on the panel
    UIE_BAD_TYPE = -3,      // value or attribute of the wrong type
    UIE_OUT_OF_RANGE = -4,  // row, column, index out of range
    UIE_FILE = -5,          // resource file missing or unreadable
    UIE_BAD_RESOURCE = -6,  // no such panel in the file, or the file is malformed
    UIE_NO_CALLBACK = -7,   // callback named in the file is not registered
    UIE_BAD_ATTRIBUTE = -8, // attribute not valid for this control kind
    UIE_NOT_POPUP = -9,
    UIE_SCRIPT = -10, // the scripted operator stopped the run
};
// Text of the last error, for messages and tests.
std::string lastErrorText();

// ---- events and callbacks ---------------------------------------------------
enum Event {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_GOT_FOCUS = 3,
    EVENT_LOST_FOCUS = 4,
    EVENT_LEFT_CLICK = 5,
    EVENT_LEFT_DOUBLE_CLICK = 6,
    EVENT_CLOSE = 7,
};

using CtrlCallback = int (*)(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
using MenuCallback = void (*)(int menuBar, int menuItem, void *callbackData, int panel);

// Callbacks are bound by the name the panel description gives. Register them
// before loading panels; loading fails with UIE_NO_CALLBACK for a missing one.
// Every call hands the callback the callbackData it was registered with, so
// that it can work on state its registrant gives rather than the program's.
void registerCallback(const std::string &name, CtrlCallback fn, void *callbackData = nullptr);
void registerMenuCallback(const std::string &name, MenuCallback fn, void *callbackData = nullptr);

// ---- panels ----------------------------------------------------------------
// parent 0 = top level. resourceId is the panel's resource number in the file.
// Returns the panel handle (> 0) or a UiError.
int LoadPanel(int parent, const std::string &file, int resourceId);
// A panel built in code.
int NewPanel(int parent, const std::string &constant, const std::string &title, int top, int left, int height,
             int width);
int DisplayPanel(int panel); // shows and brings to front
int HidePanel(int panel);
int InstallPopup(int panel); // shows modally: other panels take no input
int RemovePopup(int panel);  // 0 = the topmost pop-up
int DiscardPanel(int panel);

enum PanelAttribute {
    ATTR_TITLE, // string
    ATTR_TOP,
    ATTR_LEFT, // int
    ATTR_HEIGHT,
    ATTR_WIDTH,          // int
    ATTR_VISIBLE,        // int 0/1 (read only for panels: use Display/Hide)
    ATTR_CLOSE_CTRL,     // int control ID operated when the window is closed
    ATTR_BACKCOLOR,      // int 0xRRGGBB
    ATTR_PANEL_CONSTANT, // string (read only)
    ATTR_CENTER_PANEL,   // set only: centre on the screen
};
int SetPanelAttribute(int panel, PanelAttribute attr, int value);
int SetPanelAttribute(int panel, PanelAttribute attr, const std::string &value);
int GetPanelAttribute(int panel, PanelAttribute attr, int *value);
int GetPanelAttribute(int panel, PanelAttribute attr, std::string *value);

// ---- controls --------------------------------------------------------------
enum ControlKind {
    CTRL_COMMAND_BUTTON,
    CTRL_CHECK_BOX,
    CTRL_BINARY_SWITCH,
    CTRL_NUMERIC,
    CTRL_STRING,
    CTRL_TEXT_BOX,
    CTRL_TEXT_MSG,
    CTRL_RING,
    CTRL_LED,
    CTRL_TABLE,
    CTRL_LIST_BOX,
    CTRL_PICTURE,
    CTRL_CANVAS,
    CTRL_DECORATION,
    CTRL_TAB,
    CTRL_GRAPH,
};
// A control built in code; returns its ID (> 0) or a UiError.
int NewCtrl(int panel, ControlKind kind, const std::string &constant, const std::string &label, int top, int left,
            int height, int width);

// Values. Numeric controls hold a number of their data type (range-checked,
// coerced into range as the control's range says); strings, text boxes and
// text messages hold text; rings and list boxes hold the value of the current item;
// check boxes, switches and LEDs hold 0/1.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char *value);
int SetCtrlVal(int panel, int control, const std::string &value);
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, unsigned *value);
int GetCtrlVal(int panel, int control, short *value);
int GetCtrlVal(int panel, int control, unsigned short *value);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, std::string *value);
// Copies at most size-1 characters and always terminates.
int GetCtrlVal(int panel, int control, char *buffer, std::size_t size);
int DefaultCtrl(int panel, int control); // back to the start value
int SetActiveCtrl(int panel, int control);
int GetActiveCtrl(int panel, int *control);

enum CtrlAttribute {
    ATTR_DIMMED,          // int 0/1
    ATTR_CTRL_VISIBLE,    // int 0/1 (label goes with the control)
    ATTR_LABEL_TEXT,      // string
    ATTR_ZPLANE_POSITION, // int, 0 = in front of all others
    ATTR_ON_COLOR,        // int 0xRRGGBB (LED)
    ATTR_TEXT_BGCOLOR,    // int 0xRRGGBB
    ATTR_TEXT_COLOR,      // int 0xRRGGBB
    ATTR_TEXT_BOLD,       // int 0/1
    ATTR_CTRL_HEIGHT,
    ATTR_CTRL_WIDTH,
    ATTR_CTRL_TOP,
    ATTR_CTRL_LEFT,          // int
    ATTR_VISIBLE_LINES,      // int, text box: lines shown (height follows)
    ATTR_TOTAL_LINES,        // int, text box (read only)
    ATTR_FIRST_VISIBLE_LINE, // int, text box
    ATTR_FIRST_VISIBLE_ROW,  // int, table (1-based)
    ATTR_CALLBACK_NAME,      // string: rebinds the control's callback by name
    ATTR_CTRL_CONSTANT,      // string (read only)
    ATTR_CTRL_KIND,          // int ControlKind (read only)
    ATTR_NO_EDIT_TEXT,       // int 0/1: indicator text box
    ATTR_SCROLL_BARS,        // int 0/1
    ATTR_CTRL_TAB_POSITION,  // int
    ATTR_CELL_TYPE,          // int CellType, one table cell
};
int SetCtrlAttribute(int panel, int control, CtrlAttribute attr, int value);
int SetCtrlAttribute(int panel, int control, CtrlAttribute attr, const std::string &value);
int GetCtrlAttribute(int panel, int control, CtrlAttribute attr, int *value);
int GetCtrlAttribute(int panel, int control, CtrlAttribute attr, std::string *value);

// ---- rings and list boxes ----------------------------------------------------
// index -1 appends. Items carry a label and an integer value.
int InsertListItem(int panel, int control, int index, const std::string &label, int value);
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int *count);
int GetCtrlIndex(int panel, int control, int *index); // -1 when empty
int SetCtrlIndex(int panel, int control, int index);
int GetValueFromIndex(int panel, int control, int index, int *value);
int GetLabelFromIndex(int panel, int control, int index, std::string *label);

// ---- text boxes --------------------------------------------------------------
int ResetTextBox(int panel, int control, const std::string &text);                 // replaces everything
int InsertTextBoxLine(int panel, int control, int index, const std::string &line); // -1 appends
int GetNumTextBoxLines(int panel, int control, int *count);

// ---- tables (cells are 1-based: column x, row y) ------------------------------
struct Point {
    int x;
    int y;
};
struct Rect {
    int top;
    int left;
    int height;
    int width;
}; // rows/columns, 1-based
inline Point MakePoint(int x, int y) { return {x, y}; }
inline Rect MakeRect(int top, int left, int height, int width) { return {top, left, height, width}; }
// A cell of a table of numbers may be made a text cell (ATTR_CELL_TYPE).
enum CellType { VAL_CELL_NUMERIC = 0, VAL_CELL_STRING = 1 };

int InsertTableRows(int panel, int control, int index, int count); // index -1 appends
// count -1 deletes every row from index on.
int DeleteTableRows(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int *count);
int SetTableCellVal(int panel, int control, Point cell, double value);
int SetTableCellVal(int panel, int control, Point cell, const std::string &value);
int GetTableCellVal(int panel, int control, Point cell, double *value);
int SetTableCellAttribute(int panel, int control, Point cell, CtrlAttribute attr, int value);
int GetTableCellAttribute(int panel, int control, Point cell, CtrlAttribute attr, int *value);
int SetTableCellRangeAttribute(int panel, int control, Rect cells, CtrlAttribute attr, int value);
int SetActiveTableCell(int panel, int control, Point cell);
int GetActiveTableCell(int panel, int control, Point *cell);

// ---- graphs -------------------------------------------------------------------
// A graph shows plots of y against x; the axes span whatever the plots hold.
enum PlotStyle {
    PLOT_LINE_AND_DOTS,   // points joined by a line, each point marked
    PLOT_DASHED_LINE,     // a reference line, no marks
    PLOT_CROSSES,         // large crosses, no line: points to be seen
    PLOT_DASHES_AND_DOTS, // as PLOT_LINE_AND_DOTS with a dashed line: a second set of colours
};
// Returns the plot's handle (> 0). A plot with a name appears in the legend;
// an emphasised one is drawn thicker and named in bold.
int PlotXY(int panel, int control, const double *x, const double *y, int count, int color, PlotStyle style,
           const std::string &name = "", bool emphasised = false);
// Vertical error bars on a plot: halfWidths[i] around its i-th point, one for
// each of its points; 0 or NaN is no bar at that point. count 0 removes them.
int SetPlotErrorBars(int panel, int control, int plot, const double *halfWidths, int count);
int DeleteGraphPlot(int panel, int control, int plot); // -1 deletes every plot
int SetAxisNames(int panel, int control, const std::string &x, const std::string &y);
int GetNumGraphPlots(int panel, int control, int *count);

// ---- tab control made from a canvas ----------------------------------------
// Returns the ID of the tab control that replaces the canvas.
int ConvertCanvasToTab(int panel, int canvas);
// Loads a panel of the file as the next sheet of the tab; its handle goes to *sheet.
int LoadTabSheet(int panel, int tab, const std::string &file, int resourceId, int *sheet);
int GetActiveTabSheet(int panel, int tab, int *sheet);
int SetActiveTabSheet(int panel, int tab, int sheet);

// ---- menu bar ---------------------------------------------------------------
int GetPanelMenuBar(int panel); // handle of the menu bar loaded with the panel, 0 if none

// ---- pop-ups (answered by the operator: a dialog in the window, the script headless)
// Once a signal has asked the program to end (platform/core/termination.h),
// or the operator's script has stopped, none is shown: a message goes to
// standard error, a question gets no, a file selection none.
int MessagePopup(const std::string &title, const std::string &message);
// 1 = yes, 0 = no.
int ConfirmPopup(const std::string &title, const std::string &message);
// A yes/no question with its own title; 1 = yes, 0 = no.
int YesNoPopup(const std::string &title, const std::string &message);
// A yes/no question with a third answer, labelled allLabel, that says yes and
// asks the caller not to put this question again for the rest of what it does.
enum YesNoAllResult { VAL_ANSWER_NO = 0, VAL_ANSWER_YES = 1, VAL_ANSWER_YES_FOR_ALL = 2 };
int YesNoAllPopup(const std::string &title, const std::string &message, const std::string &allLabel);
enum FileSelectResult { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };
struct FileSelectOptions {
    std::string defaultDirectory; // "" = current folder
    std::string defaultFileSpec;  // "*.log"
    std::string fileTypeList;     // "*.log"
    std::string title;
    bool restrictDirectory = false;
    bool restrictExtension = false;
    bool allowCancel = true;
    bool allowMakeDirectory = true;
};
// Returns a FileSelectResult (or a UiError); the path goes to *path.
int FileSelectPopup(const FileSelectOptions &options, std::string *path);

void SetWaitCursor(int on);
int GetWaitCursorState();

// ---- progress of long work ---------------------------------------------------
// Long work inside a callback says how far it has come: the window shows it
// along the bottom of the panel's window, hiding none of its controls, and a
// scripted run's transcript gets a line at every tenth. Times are on the
// program's clock. unit is what is counted, as it reads after "из N".
// Progress nests: work started inside other work is shown until it ends,
// then the outer work is shown again.
int StartProgress(int panel, const std::string &what, const std::string &unit, int total);
int SetProgress(int done); // of the innermost work
int EndProgress();         // the innermost; also when none is under way
// The innermost work goes on to its next phase under this name; its count and pace go on.
int SetProgressWhat(const std::string &what);
// The innermost work waits for the operator (on) or goes on (off); the time it
// waited is left out of the estimate.
int HoldProgress(int on);

// Ends its own progress however the work ends.
class ProgressScope {
public:
    ProgressScope(int panel, const std::string &what, const std::string &unit, int total)
        : started_(StartProgress(panel, what, unit, total) >= 0)
    {
    }
    ~ProgressScope()
    {
        if (started_)
            EndProgress();
    }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;
    void set(int done)
    {
        if (started_)
            SetProgress(done);
    }
    void rename(const std::string &what)
    {
        if (started_)
            SetProgressWhat(what);
    }
    // While the work waits for the operator (a question between its phases).
    class Hold {
    public:
        explicit Hold(const ProgressScope &scope) : on_(scope.started_ && HoldProgress(1) >= 0) {}
        ~Hold()
        {
            if (on_)
                HoldProgress(0);
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        bool on_;
    };

private:
    bool started_;
};

// ---- one operation at a time ------------------------------------------------------
// A long operation holds a busy scope while it runs. Meanwhile only what it
// allows reaches the program: the controls and panels it names (its stop
// control, its dialog), the pop-ups it raises, and the operator's way out;
// windows still move and paint. Every other control, tab sheet and menu item
// is refused and shown dimmed, and the status line (SetStatusLine) tells the
// operator why. Input queued before is checked again when it is dispatched.
// Scopes nest; the innermost says what is allowed.
//
// An exit (SetExitControl, SetExitMenuItem) given during an operation asks it
// to stop (StopRequested) and runs once the outermost scope has ended. Other
// input given for the operation and not taken by it is dropped at that end.
enum class BusyEnd {
    AtStop, // stops at its next step once a stop is asked for
    Always, // runs to its end whatever comes (a signal is acknowledged, not obeyed)
};
class BusyScope {
public:
    // operation is how the operator reads it after "идёт": "автоматическая
    // поверка". interruption, for BusyEnd::Always: what breaking the work off
    // would do, told when a signal comes meanwhile.
    explicit BusyScope(const std::string &operation, BusyEnd end = BusyEnd::AtStop,
                       const std::string &interruption = "");
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    // control 0: the whole panel (and the panels it hosts).
    void allow(int panel, int control = 0);

private:
    int serial_;
};
// Whether an operation is under way, and the innermost one's name ("" when none).
bool Busy();
std::string BusyOperation();
// The operation should stop at its next step: an exit asked for it, the
// program asked (RequestStop), or a signal asked the program to end.
bool StopRequested();
// A stop of the operations under way; nothing when none is.
void RequestStop();
// The string control where refusals are told: the program's status line.
int SetStatusLine(int panel, int control);
// The operator's ways out of the program: a button (also operated by closing
// its panel's window) and a menu item.
int SetExitControl(int panel, int control);
int SetExitMenuItem(int menuBar, int item);

// ---- event processing -------------------------------------------------------
// Lets the operator's pending input run: every queued event is dispatched to
// its callback before this returns. Never blocks.
int ProcessSystemEvents();
// Takes in the operator's input like ProcessSystemEvents, then dispatches only
// the oldest queued event. Returns 1 when one ran, 0 when none was queued. A
// tab choice is such an event: it runs no callback but changes the active sheet.
int ProcessNextEvent();
// Blocks until input is pending (or the timeout, seconds, < 0 = none) without
// using the processor. The main loop and nested dialog loops call this between
// ProcessSystemEvents (or ProcessNextEvent) calls. Returns 1 when input is
// pending, 0 on timeout, after QuitUserInterface, or once a signal has asked
// the program to end.
int WaitForEvent(double timeoutSeconds = -1.0);
// Ends the run: WaitForEvent returns at once from then on.
int QuitUserInterface(int code);

// ---- work from other threads --------------------------------------------------
// Hands work to the program's thread from any thread: it runs there, in the
// order posted, at the next event pass (ProcessSystemEvents,
// ProcessNextEvent), and a program waiting for input (WaitForEvent) wakes
// for it. Work a run has not run by the time the next run begins
// (setFrontend) is dropped.
void PostCall(std::function<void()> work);
// Runs only the work posted so far, no operator input: for a program that
// waits on another thread at its end, when events must no longer run.
int ProcessPostedCalls();

// ---- pictures ---------------------------------------------------------------
// PNG of a panel as the window shows it (rendered offscreen when there is no display).
int SavePanelPicture(int panel, const std::string &pngPath);

} // namespace ui
