// The shell's reporting helper as the calibration sheet uses it.
#include "panel/p_tarvo/shell.h"

#include "panel/resources/p_tarvo.h"
#include "platform/ui/ui.h"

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
