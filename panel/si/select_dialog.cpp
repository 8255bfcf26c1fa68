// The dialog in which the operator picks one discovered instrument. Built once
// in code and reused; not modal, so the other panels stay operable meanwhile.
#include <string>

#include "panel/si/si.h"
#include "platform/ui/ui.h"

namespace {

constexpr int kGrey = 0xC0C0C0;
constexpr int kWhite = 0xFFFFFF;

int &siPanel = selectionState.siPanel;
int &siOk = selectionState.siOk;
int &siCancel = selectionState.siCancel;
int &siList = selectionState.siList;
InstrRecord *&currentChoice = selectionState.currentChoice;

std::string listLabel(const char *description)
{
    std::string label;
    for (const char *p = description; *p; ++p) {
        if (*p == '\n')
            label += "  ";
        else
            label += *p;
    }
    return label;
}

template <typename Wanted> int fillList(Wanted wanted)
{
    ui::ClearListCtrl(siPanel, siList);
    int made = 0;
    for (int i = 0; i < MAX_INSTRUMENTS; ++i) {
        if (!wanted(Instruments[i]))
            continue;
        if (ui::InsertListItem(siPanel, siList, -1, listLabel(Instruments[i].Description), i) >= 0)
            ++made;
    }
    return made;
}

bool dialogVisible()
{
    int visible = 0;
    return ui::GetPanelAttribute(siPanel, ui::ATTR_VISIBLE, &visible) >= 0 && visible;
}

void prepare(const char *title)
{
    if (siPanel <= 0)
        siPanel = BuildSI(title);
    ui::SetPanelAttribute(siPanel, ui::ATTR_TITLE, std::string(title ? title : ""));
}

// Only the dialog takes input while it waits for the choice; an exit comes
// after it.
void runDialog()
{
    ui::BusyScope busy("выбор инструмента");
    busy.allow(siPanel);
    ui::DisplayPanel(siPanel);
    // Once the run-time is quitting, or the program is asked to end, no input
    // comes any more: leave as a cancel.
    while (dialogVisible() && ui::WaitForEvent())
        ui::ProcessSystemEvents();
    if (dialogVisible()) {
        ui::HidePanel(siPanel);
        currentChoice = nullptr;
    }
}

enum class WaitCursor { Kept, OffMeanwhile };

template <typename Fill> InstrRecord *select(const char *title, Fill fill, WaitCursor cursor)
{
    prepare(title);
    if (siPanel <= 0 || fill() == 0)
        return nullptr;
    const int waitCursor = ui::GetWaitCursorState();
    if (cursor == WaitCursor::OffMeanwhile)
        ui::SetWaitCursor(0);
    runDialog();
    if (cursor == WaitCursor::OffMeanwhile)
        ui::SetWaitCursor(waitCursor);
    return currentChoice;
}

} // namespace

void resetSelectionState()
{
    if (siPanel > 0)
        ui::DiscardPanel(siPanel);
    selectionState = SelectionState{};
}

int BuildSI(const char *title)
{
    const int panel = ui::NewPanel(0, "SI", title ? title : "", 0, 0, 335, 517);
    if (panel <= 0)
        return panel;
    ui::SetPanelAttribute(panel, ui::ATTR_BACKCOLOR, kGrey);

    siOk = ui::NewCtrl(panel, ui::CTRL_COMMAND_BUTTON, "OK", "Выбрать", 41, 408, 25, 103);
    siCancel = ui::NewCtrl(panel, ui::CTRL_COMMAND_BUTTON, "CANCEL", "Отмена", 84, 408, 25, 103);
    siList = ui::NewCtrl(panel, ui::CTRL_LIST_BOX, "LIST", "", 3, 14, 323, 385);

    ui::SetCtrlAttribute(panel, siOk, ui::ATTR_TEXT_BGCOLOR, kGrey);
    ui::SetCtrlAttribute(panel, siCancel, ui::ATTR_TEXT_BGCOLOR, kGrey);
    ui::SetCtrlAttribute(panel, siList, ui::ATTR_TEXT_BGCOLOR, kWhite);
    ui::SetCtrlAttribute(panel, siOk, ui::ATTR_CALLBACK_NAME, std::string("SIOkCallback"));
    ui::SetCtrlAttribute(panel, siCancel, ui::ATTR_CALLBACK_NAME, std::string("SICancelCallback"));
    ui::SetCtrlAttribute(panel, siList, ui::ATTR_CALLBACK_NAME, std::string("SIListCallback"));
    ui::SetCtrlAttribute(panel, siOk, ui::ATTR_CTRL_TAB_POSITION, 0);
    ui::SetCtrlAttribute(panel, siCancel, ui::ATTR_CTRL_TAB_POSITION, 1);
    ui::SetCtrlAttribute(panel, siList, ui::ATTR_CTRL_TAB_POSITION, 2);
    ui::SetPanelAttribute(panel, ui::ATTR_CLOSE_CTRL, siCancel);
    ui::SetPanelAttribute(panel, ui::ATTR_CENTER_PANEL, 1);
    siPanel = panel;
    return panel;
}

int SetListInstrs(ViUInt16 model)
{
    return fillList([model](const InstrRecord &r) { return r.Model == model; });
}

int SetListInstrsAll()
{
    return fillList([](const InstrRecord &r) { return r.Model != 0; });
}

int SetCurInstr()
{
    int items = 0;
    if (ui::GetNumListItems(siPanel, siList, &items) < 0 || items <= 0)
        return -1;
    int index = -1;
    if (ui::GetCtrlVal(siPanel, siList, &index) < 0 || index < 0 || index >= MAX_INSTRUMENTS)
        return -1;
    currentChoice = &Instruments[index];
    return 0;
}

InstrRecord *SelectInstrument(const char *title, ViUInt16 model)
{
    return select(
        title, [model] { return SetListInstrs(model); }, WaitCursor::OffMeanwhile);
}

InstrRecord *SelectInstrumentAll(const char *title)
{
    return select(
        title, [] { return SetListInstrsAll(); }, WaitCursor::Kept);
}

int SIOkCallback(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT && SetCurInstr() == 0)
        ui::HidePanel(siPanel);
    return 0;
}

int SIListCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2)
{
    if (event == ui::EVENT_LEFT_DOUBLE_CLICK)
        event = ui::EVENT_COMMIT;
    return SIOkCallback(panel, control, event, callbackData, eventData1, eventData2);
}

int SICancelCallback(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT) {
        ui::HidePanel(siPanel);
        currentChoice = nullptr;
    }
    return 0;
}

void registerSelectionCallbacks()
{
    ui::registerCallback("SIOkCallback", SIOkCallback);
    ui::registerCallback("SIListCallback", SIListCallback);
    ui::registerCallback("SICancelCallback", SICancelCallback);
}
