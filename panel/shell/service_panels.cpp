// Self-test, versions, reset, and closing of the interrupt panel.
#include "interfaces/tarvodrv.h"
#include "panel/calibration/calibration.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell/shell.h"
#include "platform/ui/ui.h"

namespace {

constexpr const char kProgramVersion[] = TARVO_PROGRAM_VERSION;

} // namespace

const char *programVersion() { return kProgramVersion; }

int SelftestCallback(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    const ui::BusyScope busy("самоконтроль");
    ui::SetCtrlVal(hSELFTEST, SELFTEST_RESULT, 0);
    ui::SetCtrlVal(hSELFTEST, SELFTEST_MSG, "Идёт самоконтроль. Ждите...");
    ui::SetCtrlAttribute(hSELFTEST, SELFTEST_CLOSE, ui::ATTR_DIMMED, 1);
    ui::DisplayPanel(hSELFTEST);

    shellState.status = tarvodrv_self_test(shellState.vi, &shellState.selfTestResult, shellState.selfTestMessage);
    shellState.selfTestMessage[TARVODRV_TEXT_LEN] = '\0';
    if (shellState.status < 0)
        error(shellState.status);

    ui::SetCtrlVal(hSELFTEST, SELFTEST_RESULT, int{shellState.selfTestResult});
    ui::SetCtrlVal(hSELFTEST, SELFTEST_MSG, shellState.selfTestMessage);
    ui::SetCtrlAttribute(hSELFTEST, SELFTEST_CLOSE, ui::ATTR_DIMMED, 0);
    return 0;
}

int CloseSelftestCallback(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT) {
        ui::HidePanel(hSELFTEST);
        ui::DisplayPanel(hMP);
    }
    return 0;
}

int AboutCallback(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT)
        return 0;
    shellState.status = tarvodrv_revision_query(shellState.vi, shellState.driverRevision, shellState.moduleRevision);
    shellState.driverRevision[TARVODRV_TEXT_LEN] = '\0';
    shellState.moduleRevision[TARVODRV_TEXT_LEN] = '\0';
    if (shellState.status < 0) {
        error(shellState.status);
        return 0;
    }
    ui::SetCtrlVal(hABOUT, ABOUT_DRVR_VERSION, shellState.driverRevision);
    ui::SetCtrlVal(hABOUT, ABOUT_SOFT_VERSION, programVersion());
    ui::DisplayPanel(hABOUT);
    return 0;
}

int CloseAboutPopupCallback(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        ui::HidePanel(hABOUT);
    return 0;
}

int ResetCallback(int, int, int event, void *, int, int)
{
    if (event != ui::EVENT_COMMIT || shellState.vi == 0)
        return 0;
    shellState.status = tarvodrv_reset(shellState.vi);
    if (shellState.status < 0)
        error(shellState.status);
    changeTable();
    return 0;
}

int CloseInterruptCallback(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT) {
        ui::HidePanel(hER);
        ui::DisplayPanel(hMP);
    }
    return 0;
}
