#include "panel/shell_state/shell_state.h"

#include <string>

#include "panel/resources/p_tarvo.h"
#include "platform/core/dynlib.h"
#include "platform/ui/ui.h"

ViSession vi = 0;
InstrRecord *tarvo = nullptr;
CalcRecord *Calc = nullptr;
ViStatus status = 0;

int hMP = 0, hCP = 0, hPP = 0, hABOUT = 0, hVP = 0, hER = 0, hSELFTEST = 0, hCHLP = 0, hGP = 0;
int hTab = 0;

short quitFlag = 0;
const char *pendingExitQuestion = nullptr;
int unsavedFlag = 0;
int chanOn = 0;
int chanPending = 1;

void resetShellState()
{
    // The tab sheets go with the main panel that hosts them.
    for (int *handle : {&hMP, &hABOUT, &hVP, &hER, &hSELFTEST, &hCHLP}) {
        if (*handle > 0)
            ui::DiscardPanel(*handle);
        *handle = 0;
    }
    hCP = hPP = hTab = 0;
    vi = 0;
    tarvo = nullptr;
    Calc = nullptr;
    status = 0;
    quitFlag = 0;
    pendingExitQuestion = nullptr;
    unsavedFlag = 0;
    chanOn = 0;
    chanPending = 1;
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

void error(ViStatus code) { ui::SetCtrlVal(hMP, MP_MSG, code == 0 ? std::string() : driverText(code)); }
