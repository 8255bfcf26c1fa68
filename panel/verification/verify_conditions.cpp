// The operator's name and the room's temperature and humidity, for the
// report: asked once per job before its first series, where the lab keeps a
// settings file. The last answers are offered again from the state folder.
#include <string>
#include <vector>

#include "panel/feed/feed.h"
#include "panel/lab/lab_settings.h"
#include "panel/lab/state_file.h"
#include "panel/results/journal.h"
#include "panel/verification/verify_conditions.h"
#include "platform/ui/ui.h"

namespace verify {

namespace {

constexpr char kDefaultsFile[] = "work-conditions";
constexpr std::size_t kLongest = 200;
constexpr int kGrey = 0xD4D0C8;

struct Answers {
    std::string operatorName, temperature, humidity;
};

struct Dialog {
    int panel = 0;
    int name = 0, temperature = 0, humidity = 0, ok = 0;
};

Dialog dialog;

std::string cleaned(const std::string &text) { return lab::oneLine(text, kLongest); }

Answers remembered()
{
    std::vector<std::string> lines = lab::stateLines(kDefaultsFile);
    lines.resize(3);
    return {cleaned(lines[0]), cleaned(lines[1]), cleaned(lines[2])};
}

void remember(const Answers &a) { lab::keepStateLines(kDefaultsFile, {a.operatorName, a.temperature, a.humidity}); }

int closeConditions(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::RemovePopup(dialog.panel);
    return 0;
}

int build()
{
    const int panel = ui::NewPanel(0, "WC", "Условия работы", 0, 0, 230, 420);
    if (panel <= 0)
        return panel;
    ui::SetPanelAttribute(panel, ui::ATTR_BACKCOLOR, kGrey);
    dialog.name = ui::NewCtrl(panel, ui::CTRL_STRING, "OPERATOR", "Оператор (фамилия, инициалы)", 30, 20, 22, 380);
    dialog.temperature = ui::NewCtrl(panel, ui::CTRL_STRING, "TEMPERATURE", "Температура, °C", 85, 20, 22, 180);
    dialog.humidity = ui::NewCtrl(panel, ui::CTRL_STRING, "HUMIDITY", "Относительная влажность, %", 140, 20, 22, 180);
    dialog.ok = ui::NewCtrl(panel, ui::CTRL_COMMAND_BUTTON, "OK", "Продолжить", 190, 300, 25, 100);
    ui::SetCtrlAttribute(panel, dialog.ok, ui::ATTR_CALLBACK_NAME, std::string("closeConditions"));
    ui::SetPanelAttribute(panel, ui::ATTR_CLOSE_CTRL, dialog.ok);
    ui::SetPanelAttribute(panel, ui::ATTR_CENTER_PANEL, 1);
    dialog.panel = panel;
    return panel;
}

bool shown()
{
    int visible = 0;
    return ui::GetPanelAttribute(dialog.panel, ui::ATTR_VISIBLE, &visible) >= 0 && visible;
}

std::string valueOf(int control)
{
    std::string text;
    ui::GetCtrlVal(dialog.panel, control, &text);
    return cleaned(text);
}

} // namespace

void registerConditionsCallbacks() { ui::registerCallback("closeConditions", closeConditions); }

void resetConditionsDialog()
{
    if (dialog.panel > 0)
        ui::DiscardPanel(dialog.panel);
    dialog = Dialog{};
}

void askWorkConditions()
{
    results::Certificate &c = results::journal().header().certificate;
    if (c.conditionsAsked || !feed::labSettings().present || !results::journal().job().series.empty())
        return;
    c.conditionsAsked = true;
    if (dialog.panel <= 0 && build() <= 0)
        return;
    const Answers before = remembered();
    ui::SetCtrlVal(dialog.panel, dialog.name, before.operatorName);
    ui::SetCtrlVal(dialog.panel, dialog.temperature, before.temperature);
    ui::SetCtrlVal(dialog.panel, dialog.humidity, before.humidity);
    ui::InstallPopup(dialog.panel);
    // A run-time quitting, or a program asked to end, takes what is typed.
    while (shown() && ui::WaitForEvent())
        ui::ProcessSystemEvents();
    const Answers now{valueOf(dialog.name), valueOf(dialog.temperature), valueOf(dialog.humidity)};
    if (shown())
        ui::RemovePopup(dialog.panel);
    c.operatorName = now.operatorName;
    c.temperature = now.temperature;
    c.humidity = now.humidity;
    remember(now);
}

} // namespace verify
