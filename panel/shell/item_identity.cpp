#include "panel/shell/item_identity.h"

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "panel/lab/state_file.h"
#include "platform/ui/ui.h"

namespace {

constexpr char kRememberedFile[] = "module-serials";
constexpr std::size_t kLongest = 64;
constexpr int kGrey = 0xD4D0C8;
constexpr char kNoSerial[] = "note: the module's serial number is not given (--serial): the job is "
                             "recorded without one and compared with no other job for drift";

std::string given;
bool asking = false;

struct Dialog {
    int panel = 0;
    int serial = 0, ok = 0;
} dialog;

std::string cleaned(const std::string &text) { return lab::oneLine(text, kLongest); }

// "address<TAB>serial" a line: the proposal for the next job at that address.
std::map<std::string, std::string> remembered()
{
    std::map<std::string, std::string> serials;
    for (const std::string &line : lab::stateLines(kRememberedFile))
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            serials[line.substr(0, tab)] = cleaned(line.substr(tab + 1));
    return serials;
}

void remember(const std::string &address, const std::string &serial)
{
    std::map<std::string, std::string> serials = remembered();
    serials[address] = serial;
    std::vector<std::string> lines;
    for (const auto &[where, number] : serials)
        lines.push_back(where + '\t' + number);
    lab::keepStateLines(kRememberedFile, lines);
}

int closeItem(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::RemovePopup(dialog.panel);
    return 0;
}

int build()
{
    const int panel = ui::NewPanel(0, "ITEM", "Объект поверки", 0, 0, 130, 420);
    if (panel <= 0)
        return panel;
    ui::SetPanelAttribute(panel, ui::ATTR_BACKCOLOR, kGrey);
    dialog.serial = ui::NewCtrl(panel, ui::CTRL_STRING, "SERIAL", "Заводской номер модуля", 30, 20, 22, 380);
    dialog.ok = ui::NewCtrl(panel, ui::CTRL_COMMAND_BUTTON, "OK", "Продолжить", 85, 300, 25, 100);
    ui::SetCtrlAttribute(panel, dialog.ok, ui::ATTR_CALLBACK_NAME, std::string("closeItem"));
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

std::string asked(const std::string &address)
{
    if (dialog.panel <= 0 && build() <= 0)
        return {};
    ui::SetCtrlVal(dialog.panel, dialog.serial, remembered()[address]);
    // Asked while the module opens: only this panel takes input meanwhile.
    ui::BusyScope busy("ввод заводского номера модуля");
    busy.allow(dialog.panel);
    ui::InstallPopup(dialog.panel);
    while (shown() && ui::WaitForEvent())
        ui::ProcessSystemEvents();
    std::string serial;
    ui::GetCtrlVal(dialog.panel, dialog.serial, &serial);
    if (shown())
        ui::RemovePopup(dialog.panel);
    serial = cleaned(serial);
    if (!serial.empty())
        remember(address, serial);
    return serial;
}

} // namespace

void serialGiven(const std::string &serial) { given = cleaned(serial); }

void askForSerial(bool ask) { asking = ask; }

std::string serialOf(const InstrRecord &record)
{
    std::string serial = cleaned(record.Serial);
    if (serial.empty())
        serial = given;
    if (serial.empty() && asking)
        serial = asked(record.Address);
    // Told once a run, in the transcript: the status line belongs to what
    // the module says at its opening.
    static bool told = false;
    if (serial.empty() && !told) {
        told = true;
        std::cout << kNoSerial << std::endl;
    }
    return serial;
}

void registerItemCallbacks() { ui::registerCallback("closeItem", closeItem); }
