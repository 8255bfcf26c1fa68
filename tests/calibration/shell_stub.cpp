// The shell's program-wide state and reporting helper, as the calibration
// sheet uses them.
#include "panel/p_tarvo/shell.h"

#include "panel/resources/p_tarvo.h"
#include "platform/ui/ui.h"

ViSession vi = 0;
InstrRecord *tarvo = nullptr;
CalcRecord *Calc = nullptr;
ViStatus status = 0;
int hMP, hCP, hPP, hABOUT, hVP, hER, hSELFTEST, hCHLP;
int hTab;
short quitFlag = 0;
int unsavedFlag = 0;
int chanOn = 0;
int chanPending = 1;

const char *uirPath() { return CALIB_UIR_PATH; }

void error(ViStatus code)
{
    if (code == 0) {
        ui::SetCtrlVal(hMP, MP_MSG, "");
        return;
    }
    ViChar text[TARVODRV_TEXT_LEN] = {};
    tarvodrv_error_message(VI_NULL, code, text);
    ui::SetCtrlVal(hMP, MP_MSG, text);
}
