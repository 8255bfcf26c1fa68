// An operator script run against the program's own panels: any text is run
// to its end or stopped with ScriptStopped. Every callback asks a question,
// so the answer lines are exercised too.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/clock.h"
#include "platform/ui/model.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"
#include "platform/ui/uir_file.h"

namespace {

const char *const panelFile = TARVO_UIR_SOURCE;

int asks(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::ConfirmPopup("Вопрос", "Продолжить?");
    return 0;
}

void tells(int, int, void *, int) { ui::MessagePopup("Сообщение", "Готово"); }

// Resource numbers of the panels; every callback the file names is bound.
std::vector<int> preparePanels()
{
    ui::UirContents contents;
    std::string error;
    if (ui::readUirFile(panelFile, &contents, &error) != 0)
        std::abort();
    std::vector<int> resources;
    for (const auto &p : contents.panels) {
        resources.push_back(p.panel->resourceId);
        for (const auto &c : p.panel->controls)
            if (!c->callbackName.empty())
                ui::registerCallback(c->callbackName, asks);
    }
    for (const auto &bar : contents.menuBars)
        for (const auto &menu : bar->menus) {
            if (!menu.callbackName.empty())
                ui::registerMenuCallback(menu.callbackName, tells);
            for (const auto &item : menu.items)
                ui::registerMenuCallback(item.callbackName, tells);
        }
    return resources;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::vector<int> resources = preparePanels();
    static tv::VirtualClock clock;
    tv::setClock(&clock);
    clock.clear();

    const std::string text(reinterpret_cast<const char *>(data), size);
    ui::Model::instance().clear();
    try {
        ui::ScriptedOperator op(text, "fuzz");
        op.watchStatus("MP", "MSG");
        op.watchNotice("MSGP");
        op.watchProtocol("CHLP", "LOG");
        ui::setFrontend(&op);
        try {
            for (int resource : resources)
                ui::DisplayPanel(ui::LoadPanel(0, panelFile, resource));
            // Every turn takes at least one line of the script.
            for (std::size_t turn = 0; turn <= size && !op.finished(); ++turn) {
                ui::ProcessSystemEvents();
                ui::WaitForEvent();
            }
        } catch (const ui::ScriptStopped &) {
        }
        ui::setFrontend(nullptr);
    } catch (const ui::ScriptStopped &) {
    }
    ui::Model::instance().clear();
    return 0;
}
