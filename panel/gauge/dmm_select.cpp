// Choosing, opening and closing the reference multimeter.
#include "panel/gauge/gauge.h"

#include "panel/gauge/dmm_steps.h"
#include "panel/msgp/msgp.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "panel/si/si.h"
#include "platform/ui/ui.h"

MultimeterState multimeterState;

namespace {

constexpr int colourYellow = 0xFFFF00;
constexpr int colourGreen = 0x00FF00;
constexpr int decorationBehind = 100;
constexpr int decorationInFront = 0;
constexpr char gpibMultimeter[] = "GPIB0::22::INSTR";

// Closes a kind's session if open. A session is only ever open with its
// family bound; the pointer check keeps a stray state from calling null.
template <typename Close> void closeSession(ViSession &session, Close close)
{
    if (session && close)
        close(session);
    session = 0;
}

} // namespace

int SelectHP1412()
{
    closeSession(viHP1412, p_hpe1412_close);

    hp1412 = SelectInstrument("Выберите HP1412", hpe1412_MODEL_CODE);
    if (!hp1412)
        return dmmStatus = 1;

    msgpDisplay("\nПодождите,\n\nидет открытие инструмента HP1412\n");
    if (!p_hpe1412_init && loadLibs(hpe1412_MODEL_CODE) != 0) {
        dmmStatus = -1;
        reportDmmError("loadLibs(hpe1412_MODEL_CODE)", dmmStatus);
        msgpHide();
        return -1;
    }
    multimeterState.setting = {"hpe1412", {false, 10.0}, {false, 0.01}, 100.0};
    const ViStatus result = runDmmSteps({
        {"p_hpe1412_init (hp1412->Address, VI_ON, VI_ON, &viHP1412)",
         [] { return p_hpe1412_init(hp1412->Address, VI_ON, VI_ON, &viHP1412); }},
        {"p_hpe1412_voltDcNplc (viHP1412, 100.0)", [] { return p_hpe1412_voltDcNplc(viHP1412, 100.0); }},
        {"p_hpe1412_currDcNplc (viHP1412, 100.0)", [] { return p_hpe1412_currDcNplc(viHP1412, 100.0); }},
        {"p_hpe1412_voltDcRang (viHP1412, 0, 10.0)", [] { return p_hpe1412_voltDcRang(viHP1412, 0, 10.0); }},
        {"p_hpe1412_currDcRang (viHP1412, 0, 0.01)", [] { return p_hpe1412_currDcRang(viHP1412, 0, 0.01); }},
    });
    msgpHide();
    return result;
}

int SelectHP3458()
{
    closeSession(viHP3458, p_hp3458a_close);

    ViSession resourceManager = 0;
    ViStatus result = viOpenDefaultRM(&resourceManager);
    if (result < 0)
        return dmmStatus = result;
    ViChar resource[VI_FIND_BUFLEN] = {};
    result = viFindRsrc(resourceManager, gpibMultimeter, VI_NULL, VI_NULL, resource);
    // Only the look-up needs it; the driver opens its own.
    viClose(resourceManager);
    if (result != 0)
        return dmmStatus = result;
    resource[VI_FIND_BUFLEN - 1] = '\0';

    if (!p_hp3458a_init && loadLibs(hp3458a_SELECTOR) != 0)
        return dmmStatus = 1;

    msgpDisplay("\nПодождите,\n\nидет открытие инструмента HP3458\n");
    multimeterState.setting = {"hp3458a", {true, 10.0}, {true, 0.01}, 10.0};
    result = runDmmSteps({
        {"p_hp3458a_init (resource, VI_ON, VI_ON, &viHP3458)",
         [&resource] { return p_hp3458a_init(resource, VI_ON, VI_ON, &viHP3458); }},
        {"p_hp3458a_nplc (viHP3458, 10.0)", [] { return p_hp3458a_nplc(viHP3458, 10.0); }},
        {"p_hp3458a_voltDcRang (viHP3458, 1, 10.0)", [] { return p_hp3458a_voltDcRang(viHP3458, 1, 10.0); }},
        {"p_hp3458a_currDcRang (viHP3458, 1, 0.01)", [] { return p_hp3458a_currDcRang(viHP3458, 1, 0.01); }},
    });
    msgpHide();
    return result;
}

int SelectDMM()
{
    closeSession(viDMM, p_voltra_close);

    dmm = SelectInstrument("Выберите DMM1", voltra_MODEL_CODE);
    if (!dmm)
        return dmmStatus = 1;
    if (!p_voltra_init && loadLibs(voltra_MODEL_CODE) != 0)
        return dmmStatus = 1;

    msgpDisplay("\nПодождите,\n\nидет открытие инструмента DMM\n");
    multimeterState.setting = {"voltra", {true, 10.0}, {false, 0.01}, 100.0};
    const ViStatus result = runDmmSteps({
        {"p_voltra_init (dmm->Address, VI_ON, VI_ON, &viDMM)",
         [] { return p_voltra_init(dmm->Address, VI_ON, VI_ON, &viDMM); }},
        {"p_voltra_currDcNplc (viDMM, 100.0)", [] { return p_voltra_currDcNplc(viDMM, 100.0); }},
        {"p_voltra_voltDcNplc (viDMM, 100.0)", [] { return p_voltra_voltDcNplc(viDMM, 100.0); }},
        {"p_voltra_voltDcRang (viDMM, 1, 10.0)", [] { return p_voltra_voltDcRang(viDMM, 1, 10.0); }},
        {"p_voltra_currDcRang (viDMM, 0, 0.01)", [] { return p_voltra_currDcRang(viDMM, 0, 0.01); }},
    });
    msgpHide();
    return result;
}

int SelectDMM1()
{
    closeSession(viDMM1, p_voltrix_close);

    dmm = SelectInstrument("Выберите ЦMM1", voltrix_MODEL_CODE);
    if (!dmm)
        return 1;
    if (loadLibs(voltrix_MODEL_CODE) != 0)
        return 1;

    msgpDisplay("\nПодождите,\n\nидет открытие инструмента ЦMM1\n");
    multimeterState.setting = {"voltrix", {false, 10.0}, {false, 0.01}, 100.0};
    // Whether it opened shows in viDMM1; the set-up is made per measurement.
    p_voltrix_init(dmm->Address, VI_ON, VI_ON, &viDMM1);
    msgpHide();
    return 0;
}

int SelectM_DMM1()
{
    closeSession(viM_DMM1, p_mvoltrix_close);

    dmm = SelectInstrument("Выберите МЦMM", MVOLTRIX_MODEL_CODE);
    if (!dmm)
        return 1;
    if (loadLibs(MVOLTRIX_MODEL_CODE) != 0 || loadLibs(KORBUS_CRATE_MODEL_CODE) != 0)
        return 1;

    msgpDisplay("\nПодождите,\n\nидет открытие инструмента МЦMM\n");
    multimeterState.setting = {"mvoltrix", {false, 10.0}, {false, 0.01}, 100.0};
    // The carrier is opened anew; the handle of an earlier one would be lost.
    closeSession(viNM, p_korbus_close);
    const ViStatus result = runDmmSteps({
        {"p_korbus_init(dmm->Address, VI_ON, VI_ON, &viNM)",
         [] { return p_korbus_init(dmm->Address, VI_ON, VI_ON, &viNM); }},
        {"p_mvoltrix_init (dmm->Address, VI_ON, VI_ON, &viM_DMM1)",
         [] { return p_mvoltrix_init(dmm->Address, VI_ON, VI_ON, &viM_DMM1); }},
        {"p_mvoltrix_connect (viM_DMM1, viNM, dmm->Meznum, VI_ON, VI_ON)",
         [] { return p_mvoltrix_connect(viM_DMM1, viNM, static_cast<ViInt16>(dmm->Meznum), VI_ON, VI_ON); }},
    });
    msgpHide();
    return result;
}

MeterSetting meterSetting() { return hasMultimeter() ? multimeterState.setting : MeterSetting{}; }

int hasMultimeter() { return viHP1412 || viHP3458 || viDMM || viDMM1 || viM_DMM1 ? 1 : 0; }

void selectHP()
{
    // Readings come from the first open kind in a fixed order, so only the
    // meter chosen now may be open: the one in use goes first, and a kind
    // the search leaves behind goes before the next is tried.
    closeMultimeter();
    // The first kind that opens cleanly ends the search; a warning does not.
    for (auto select : {SelectM_DMM1, SelectHP1412, SelectDMM1, SelectDMM, SelectHP3458}) {
        if (select() == 0)
            break;
        closeMultimeter();
        // An exit or a signal ends the search before the next kind's dialog.
        if (ui::StopRequested())
            return;
    }
    if (!hasMultimeter())
        ui::MessagePopup("Панель поверки-калибровки", "Мультиметр не найден");
}

void selHP(int, int, void *, int)
{
    {
        const ui::BusyScope busy("поиск мультиметра");
        selectHP();
    }
    ui::SetCtrlAttribute(hCP, CP_DECORATION, ui::ATTR_ZPLANE_POSITION,
                         hasMultimeter() ? decorationBehind : decorationInFront);
    setLED();
}

void setLED()
{
    if (shellState.vi) {
        ui::SetCtrlAttribute(hMP, MP_LED, ui::ATTR_ON_COLOR, hasMultimeter() ? colourYellow : colourGreen);
        ui::SetCtrlVal(hMP, MP_LED, 1);
    } else {
        ui::SetCtrlVal(hMP, MP_LED, 0);
    }
}

void closeMultimeter()
{
    closeSession(viHP1412, p_hpe1412_close);
    closeSession(viHP3458, p_hp3458a_close);
    closeSession(viDMM1, p_voltrix_close);
    closeSession(viDMM, p_voltra_close);
    // The mezzanine before the carrier it is reached through.
    closeSession(viM_DMM1, p_mvoltrix_close);
    closeSession(viNM, p_korbus_close);
}

void resetMultimeterState()
{
    multimeterState = MultimeterState{};
    unbindAllLibs();
}

void registerGaugeCallbacks() { ui::registerMenuCallback("selHP", selHP); }
