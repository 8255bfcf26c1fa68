// The calibration sheet's callbacks, bound by the names the panels use.
#include "panel/calibration/calibration.h"

#include "platform/ui/ui.h"

void registerCalibrationCallbacks()
{
    const struct {
        const char *name;
        ui::CtrlCallback fn;
    } controls[] = {
        {"ChanCallback", ChanCallback}, {"DiapCallback", DiapCallback}, {"changeMpTable", changeMpTable},
        {"changeCf", changeCf},         {"ctrlMesure", ctrlMesure},     {"CalibrCallback", CalibrCallback},
        {"CloseVP", CloseVP},           {"CancelVP", CancelVP},         {"FlashCallback", FlashCallback},
        {"readFlash", readFlash},       {"setDefaultCF", setDefaultCF}, {"autoCalibrCB", autoCalibrCB},
        {"stopCalibr", stopCalibr},     {"auto_cal_but", auto_cal_but}, {"auto_cal_once", auto_cal_once},
    };
    for (const auto &c : controls)
        ui::registerCallback(c.name, c.fn);
    ui::registerMenuCallback("autoCalibr", autoCalibr);
}
