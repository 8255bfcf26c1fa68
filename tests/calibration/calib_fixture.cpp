#include "tests/calibration/calib_fixture.h"

#include "panel/resources/p_tarvo.h"
#include "platform/ui/ui.h"
#include "tests/calibration/virtual_time.h"

void CalibSheet::SetUp()
{
    fake::resetModule();
    calibtest::installVirtualClock();
    ui::setFrontend(&op);
    static bool registered = false;
    if (!registered) {
        registerCalibrationCallbacks();
        registered = true;
    }
    hMP = ui::NewPanel(0, "MP", "ТАРВО", 0, 0, 100, 600);
    ASSERT_GT(hMP, 0);
    ASSERT_EQ(ui::NewCtrl(hMP, ui::CTRL_STRING, "MSG", "", 0, 0, 20, 500), MP_MSG);
    hCP = ui::LoadPanel(0, uirPath(), CP);
    ASSERT_GT(hCP, 0) << ui::lastErrorText();
    hVP = ui::LoadPanel(0, uirPath(), VP);
    ASSERT_GT(hVP, 0) << ui::lastErrorText();

    shellState.vi = 1;
    Calc = &m().record;
    unsavedFlag = 0;
    chanOn = 0;
    chanPending = 1;
    shellState.status = 0;
    ui::SetCtrlVal(hCP, CP_CHAN, 1u);
    ui::SetCtrlVal(hCP, CP_DIAP, 0);
    ui::SetActiveTableCell(hCP, CP_TABLE, ui::MakePoint(1, 1));
    initCalc();
    changeTable();
    ui::InsertListItem(hCP, CP_DIAP, 3, "АЦП", 3);
}

void CalibSheet::TearDown()
{
    ui::setFrontend(nullptr);
    Calc = nullptr;
    shellState.vi = 0;
}

void CalibSheet::select(int chan, int range)
{
    ui::SetCtrlVal(hCP, CP_CHAN, static_cast<unsigned>(chan));
    ui::SetCtrlVal(hCP, CP_DIAP, range);
    changeTable();
}

void CalibSheet::activate(int column, int row) { ui::SetActiveTableCell(hCP, CP_TABLE, ui::MakePoint(column, row)); }

double CalibSheet::cell(int column, int row)
{
    double v = -12345.0;
    ui::GetTableCellVal(hCP, CP_TABLE, ui::MakePoint(column, row), &v);
    return v;
}

int CalibSheet::cellColour(int column, int row)
{
    int colour = -1;
    ui::GetTableCellAttribute(hCP, CP_TABLE, ui::MakePoint(column, row), ui::ATTR_TEXT_BGCOLOR, &colour);
    return colour;
}

std::string CalibSheet::message()
{
    std::string text;
    ui::GetCtrlVal(hMP, MP_MSG, &text);
    return text;
}

bool CalibSheet::vpShown()
{
    int visible = 0;
    ui::GetPanelAttribute(hVP, ui::ATTR_VISIBLE, &visible);
    return visible != 0;
}

void CalibSheet::commit(int (*callback)(int, int, int, void *, int, int), int panel, int control)
{
    callback(panel ? panel : hCP, control, ui::EVENT_COMMIT, nullptr, 0, 0);
}

void CalibSheet::enter(double value)
{
    ui::SetCtrlVal(hVP, VP_OUTPUT, value);
    CloseVP(hVP, VP_COMMANDBUTTON, ui::EVENT_COMMIT, nullptr, 0, 0);
}
