#include "panel/shell_state/shell_state.h"

#include <string>

#include "panel/resources/p_tarvo.h"
#include "platform/core/dynlib.h"
#include "platform/ui/ui.h"

ShellState shellState;

void resetShellState()
{
    // The tab sheets go with the main panel that hosts them.
    for (int handle : {hMP, hABOUT, hVP, hER, hSELFTEST, hCHLP})
        if (handle > 0)
            ui::DiscardPanel(handle);
    shellState = ShellState{};
}

const char *uirPath()
{
    static const std::string path = tv::dataDirectory() + "/p_tarvo.uir";
    return path.c_str();
}

std::string driverText(ViStatus code)
{
    ViChar text[TARVODRV_TEXT_LEN + 1] = {};
    tarvodrv_error_message(VI_NULL, code, text);
    text[TARVODRV_TEXT_LEN] = '\0';
    return text;
}

void error(ViStatus code) { showStatusLine(code == 0 ? std::string() : driverText(code)); }

void showStatusLine(const std::string &text, StatusKind kind)
{
    // The warning colour is the one the panel file gives the line.
    static int warning = -1;
    if (warning < 0 && ui::GetCtrlAttribute(hMP, MP_MSG, ui::ATTR_TEXT_COLOR, &warning) < 0)
        warning = -1;
    const int colour = kind == StatusKind::News ? 0x000000 : warning;
    if (colour >= 0)
        ui::SetCtrlAttribute(hMP, MP_MSG, ui::ATTR_TEXT_COLOR, colour);
    ui::SetCtrlVal(hMP, MP_MSG, text);
}
