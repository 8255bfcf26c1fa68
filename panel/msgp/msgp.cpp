// The non-modal notice that asks the operator to wait while slow work runs.
#include "panel/msgp/msgp.h"

#include "platform/ui/ui.h"

#include <string>

namespace {

// The notice's program-wide state; a new program run starts from a fresh one.
struct MessagePanelState {
    int panelHandle = 0;
    int textBoxId = 0;
};

MessagePanelState state;
int &panelHandle = state.panelHandle;
int &textBoxId = state.textBoxId;

constexpr int noticeWidth = 400;
constexpr int noticeHeight = 125;
constexpr int lightYellow = 0xFFFFCC;

} // namespace

void BuildMSGP()
{
    if (panelHandle > 0)
        return;
    int panel = ui::NewPanel(0, "MSGP", "", 0, 0, noticeHeight, noticeWidth);
    if (panel <= 0)
        return;
    ui::SetPanelAttribute(panel, ui::ATTR_CENTER_PANEL, 1);
    int box = ui::NewCtrl(panel, ui::CTRL_TEXT_BOX, "TEXT", "", 0, 0, noticeHeight, noticeWidth);
    if (box <= 0) {
        ui::DiscardPanel(panel);
        return;
    }
    ui::SetCtrlAttribute(panel, box, ui::ATTR_NO_EDIT_TEXT, 1);
    ui::SetCtrlAttribute(panel, box, ui::ATTR_SCROLL_BARS, 0);
    ui::SetCtrlAttribute(panel, box, ui::ATTR_TEXT_BOLD, 1);
    ui::SetCtrlAttribute(panel, box, ui::ATTR_TEXT_BGCOLOR, lightYellow);
    ui::ResetTextBox(panel, box, "");
    panelHandle = panel;
    textBoxId = box;
}

void msgpDisplay(const char *text)
{
    BuildMSGP();
    if (panelHandle <= 0)
        return;
    ui::ResetTextBox(panelHandle, textBoxId, text ? text : "");
    int lines = 0;
    ui::GetNumTextBoxLines(panelHandle, textBoxId, &lines);
    // A text box shows at least one line, so an empty notice keeps one.
    ui::SetCtrlAttribute(panelHandle, textBoxId, ui::ATTR_VISIBLE_LINES, lines > 0 ? lines : 1);
    ui::ProcessSystemEvents();
    int height = 0;
    ui::GetCtrlAttribute(panelHandle, textBoxId, ui::ATTR_CTRL_HEIGHT, &height);
    ui::SetPanelAttribute(panelHandle, ui::ATTR_HEIGHT, height);
    ui::DisplayPanel(panelHandle);
}

void resetMessagePanel()
{
    if (panelHandle > 0)
        ui::DiscardPanel(panelHandle);
    state = MessagePanelState{};
}

void msgpHide()
{
    if (panelHandle > 0)
        ui::HidePanel(panelHandle);
}

int msgpPanel() { return panelHandle; }

int msgpTextBox() { return textBoxId; }
