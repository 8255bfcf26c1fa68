// The record and the module's memory: the write the operator asks for, the
// read back through the driver, and the reset to defaults.
#include "panel/calibration/calibration.h"

#include "interfaces/tarvodrv.h"
#include "panel/calibration/calib_sheet.h"
#include "panel/feed/feed.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "platform/ui/ui.h"

ViStatus offerFlashWrite(ViSession vi)
{
    if (!vi || !Calc)
        return VI_SUCCESS;
    if (!ui::ConfirmPopup("Калибровка ТАРВО", "Записать данные в флэш-ППЗУ?"))
        return VI_SUCCESS;
    // A write broken off leaves a damaged image: it always runs to its end,
    // and a signal meanwhile is only acknowledged.
    const ui::BusyScope busy("запись во флэш", ui::BusyEnd::Always, "прерывание испортит калибровку");
    ViStatus failure = VI_SUCCESS;
    calib::showMessage("Идет запись коэффициентов во флэш", StatusKind::News);
    ui::SetWaitCursor(1);

    ViStatus shown = VI_SUCCESS;
    ViStatus writeResult = VI_SUCCESS;
    const ViStatus off = tarvodrv_switch(vi, 0, 0);
    if (off != 0)
        shown = off;
    if (off < 0)
        failure = off;
    if (off >= 0) {
        Calc->tag = CALC_TAG;
        chanOn = 0;
        const uint8_t *image = reinterpret_cast<const uint8_t *>(Calc) + CALC_IMAGE_OFFSET;
        Calc->checksum = calib::imageChecksum(image, CALC_IMAGE_WORDS);
        {
            const ui::ProgressScope progress(hMP, "Запись коэффициентов во флэш", "слов", CALC_IMAGE_WORDS);
            writeResult = writeFlash(vi, image, CALC_IMAGE_WORDS);
        }
        if (writeResult != 0)
            shown = writeResult;
        if (writeResult < 0)
            failure = writeResult;
        const ViStatus reset = tarvodrv_reset(vi);
        // A failed write stays in view whatever the reset says.
        if (reset != 0 && writeResult >= 0)
            shown = reset;
        changeTable();
        if (writeResult >= 0)
            unsavedFlag = 0;
    }
    feed::flashWrite(off >= 0 && writeResult >= 0, off < 0 ? off : writeResult);
    calib::showMessage("");
    if (shown != 0)
        error(shown);
    ui::SetWaitCursor(0);
    return failure;
}

int FlashCallback(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        offerFlashWrite(shellState.vi);
    return 0;
}

namespace {

// Every output off before the record changes; false (and the driver's
// message shown) when the module refuses.
bool allOutputsOff(ViSession vi)
{
    const ViStatus off = tarvodrv_switch(vi, 0, 0);
    if (off < 0) {
        error(off);
        return false;
    }
    chanOn = 0;
    return true;
}

} // namespace

int readFlash(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    const ViSession vi = shellState.vi;
    if (!allOutputsOff(vi))
        return 0;
    const ViStatus st = tarvodrv_read_flash(vi);
    if (st < 0)
        error(st);
    else
        unsavedFlag = 0;
    tarvodrv_reset(vi);
    changeTable();
    return 0;
}

int setDefaultCF(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    if (!allOutputsOff(shellState.vi))
        return 0;
    if (Calc) {
        Calc->tag = 0;
        unsavedFlag = 1;
    }
    initCalc();
    changeTable();
    return 0;
}
