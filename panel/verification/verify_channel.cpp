#include "panel/verification/verify_channel.h"

#include "panel/resources/p_tarvo.h"
#include "panel/verification/verification.h"
#include "platform/ui/ui.h"

namespace verify {

void showStatus(const std::string &text, StatusKind kind) { showStatusLine(text, kind); }

int pageMode()
{
    int mode = 1;
    ui::GetCtrlVal(hPP, PP_MODE, &mode);
    return mode;
}

void setVisible(int control, bool visible)
{
    ui::SetCtrlAttribute(hPP, control, ui::ATTR_CTRL_VISIBLE, visible ? 1 : 0);
}

void showMode()
{
    header_pov = 1;
    bool voltage = pageMode() != 0;
    setVisible(PP_TABLE_U, voltage);
    setVisible(PP_TABLE_I, !voltage);
    setVisible(PP_R, !voltage && !auto_pov);
    ui::SetCtrlVal(hPP, PP_ED_IZM, voltage ? "B" : "мА");
    ui::DefaultCtrl(hPP, PP_CHAN);
    ui::DefaultCtrl(hPP, PP_U_Z);
    ui::DefaultCtrl(hPP, PP_U_I);
    if (auto_pov)
        setVisible(PP_U_I, false);
}

int configureChannel(ViSession vi, int voltageMode, int channel, double setValue)
{
    double limit = setValue < 0.0 ? -10.0 : 10.0;
    if (voltageMode)
        return tarvodrv_config(vi, static_cast<ViInt16>(channel), limit, setValue, 1);
    return tarvodrv_config(vi, static_cast<ViInt16>(channel), setValue, limit, 0);
}

} // namespace verify

int setChan(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    unsigned short channel = 1;
    ui::GetCtrlVal(hPP, PP_CHAN, &channel);
    if (const ViSession vi = shellState.vi) {
        if (tarvodrv_switch(vi, 0, 0) < 0)
            return 0;
        if (tarvodrv_switch(vi, static_cast<ViInt16>(channel), 1) < 0)
            return 0;
        chanOn = channel;
    }
    ui::SetActiveCtrl(hPP, PP_U_Z);
    return 0;
}
