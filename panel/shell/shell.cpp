// The session with the source module, the exit handlers, and the binding of
// every callback by name.
#include "panel/shell/shell.h"

#include <optional>
#include <string>

#include "panel/calibration/calibration.h"
#include "panel/feed/feed.h"
#include "panel/gauge/gauge.h"
#include "panel/history/history_window.h"
#include "panel/lab/lab_settings.h"
#include "panel/shell/item_identity.h"
#include "panel/msgp/msgp.h"
#include "panel/resources/p_tarvo.h"
#include "panel/si/bounded_text.h"
#include "panel/si/si.h"
#include "panel/verification/verification.h"
#include "platform/ui/ui.h"

namespace {

constexpr ViUInt16 kSourceModel = TARVODRV_MODEL_CODE;

// A register-based module has no identification reply: its revision comes
// from the driver, which reads it from the module.
void noteRevision(ViSession vi, InstrRecord &record)
{
    if (record.Firmware[0] != '\0')
        return;
    ViChar driver[TARVODRV_TEXT_LEN] = {};
    ViChar module[TARVODRV_TEXT_LEN] = {};
    if (tarvodrv_revision_query(vi, driver, module) >= 0)
        si::copyField(record.Firmware, sizeof record.Firmware, module);
}
constexpr const char kSessionTitle[] = "Панель внешней калибровки ТАРВО";
constexpr const char kOpeningNotice[] = "\nПодождите,\n\nидет открытие инструмента ТАРВО\n";
constexpr const char kInitFailed[] = "          Ошибка инициализации.\nУстройство занято либо не сконфигурировано\n"
                                     "          Менеджером Ресурсов.";
constexpr const char kBlankMemory[] =
    "Флэш-ППЗУ модуля не записано: модуль не калиброван, действуют коэффициенты по умолчанию.";
constexpr const char kDamagedImage[] = "Калибровка во флэш-ППЗУ модуля повреждена (метка или контрольная сумма)\n"
                                       "и не использована. Действуют коэффициенты по умолчанию.";
constexpr const char kUnreadImage[] = "Калибровку из флэш-ППЗУ модуля прочитать не удалось:\n";
constexpr const char kDefaultsInForce[] = "\nДействуют коэффициенты по умолчанию.";
constexpr const char kMeterTitle[] = "Эталонный мультиметр";
constexpr const char kMeterOverdue[] = "Срок калибровки выбранного мультиметра истёк ";
constexpr const char kMeterUnknown[] = "Сведений о калибровке выбранного мультиметра в настройках лаборатории нет";
constexpr const char kMeterNotTraceable[] = ".\nПрослеживаемость результатов не подтверждена; отчёт укажет это.";
constexpr const char kNoStatement[] = "\nЗаключение о соответствии по его отсчётам не даётся";
constexpr const char kReportTellsIt[] = "; отчёт укажет это.";
constexpr const char kAdcItem[] = "АЦП";
constexpr int kAdcRange = 3;
constexpr int kFixedRanges = 3;

constexpr const char kOutputsLeftOn[] = "Выходы ТАРВО не отключены:\n";
constexpr const char kNotStored[] = "Коэффициенты не записаны во флэш-ППЗУ:\n";
constexpr const char kLeaveUnstored[] = "\nЗавершить работу без сохранения коэффициентов?";

void offerAdcRange()
{
    if (!Calc)
        return;
    const double firstAdcCoefficient = Calc->adcCoef[0];
    int items = 0;
    if (firstAdcCoefficient < 0.9 && ui::GetNumListItems(hCP, CP_DIAP, &items) >= 0 && items == kFixedRanges)
        ui::InsertListItem(hCP, CP_DIAP, kAdcRange, kAdcItem, kAdcRange);
}

// What a session that opens without a stored calibration says, once the
// record has been asked for the image a second time: blank memory is a plain
// fact for the status line, anything else needs the operator's attention.
struct StoredCalibrationNote {
    std::string text; // empty when the record holds the stored calibration after all
    bool needsPopup = false;
};

StoredCalibrationNote storedCalibrationNote(ViSession vi)
{
    if (!Calc || Calc->tag == CALC_TAG || Calc->tag == CALC_TAG_OLD)
        return {};
    const ViStatus read = tarvodrv_read_flash(vi);
    if (read >= 0)
        return {};
    if (read == TARVODRV_ERROR_FLASH_BLANK)
        return {kBlankMemory, false};
    if (read == TARVODRV_ERROR_FLASH_INVALID)
        return {kDamagedImage, true};
    return {kUnreadImage + driverText(read) + kDefaultsInForce, true};
}

void tellStoredCalibration(const StoredCalibrationNote &note)
{
    if (note.needsPopup)
        ui::MessagePopup(kSessionTitle, note.text);
    else if (!note.text.empty())
        showStatusLine(note.text);
}

// Leaving with the calibration not stored is the operator's choice, never
// the side effect of a failed write.
bool mayLeaveAfterFlashWrite(ViSession vi)
{
    const ViStatus failure = offerFlashWrite(vi);
    if (failure >= 0)
        return true;
    return ui::ConfirmPopup(kSessionTitle, kNotStored + driverText(failure) + kLeaveUnstored) == 1;
}

void confirmExit(const char *question)
{
    const ViSession vi = shellState.vi;
    if (vi == 0) {
        quitFlag = 1;
        return;
    }
    if (ui::ConfirmPopup(kSessionTitle, question) != 1)
        return;
    quitFlag = 1;
    if (unsavedFlag && !mayLeaveAfterFlashWrite(vi))
        quitFlag = 0;
}

} // namespace

void closeSourceSession()
{
    const ViSession vi = shellState.vi;
    // A source left live would go on driving whatever is wired to it.
    const ViStatus off = tarvodrv_switch(vi, 0, 0);
    chanOn = 0;
    if (off < 0)
        ui::MessagePopup(kSessionTitle, kOutputsLeftOn + driverText(off));
    tarvodrv_close(vi);
    if (shellState.openRecord && shellState.openRecord->Session == vi)
        shellState.openRecord->Session = 0;
    shellState.openRecord = nullptr;
    shellState.vi = 0;
    Calc = nullptr;
}

int SelectTARVO()
{
    // The choice and the opening are one operation: an exit asked for
    // meanwhile comes once the module is open, and asks as it would then.
    const ui::BusyScope busy("открытие модуля ТАРВО");
    tarvo = SelectInstrument("Выберите ТАРВО", kSourceModel);
    if (tarvo) {
        msgpDisplay(kOpeningNotice);
        if (shellState.vi)
            closeSourceSession();
        ViSession vi = 0;
        if (tarvodrv_init(tarvo->Address, VI_TRUE, VI_TRUE, &vi) < 0) {
            shellState.vi = 0;
            ui::MessagePopup(kSessionTitle, kInitFailed);
            msgpHide();
            setLED();
            return -1;
        }
        shellState.vi = vi;
        shellState.openRecord = tarvo;
        tarvodrv_get_calc_ptr(vi, &Calc);
        const StoredCalibrationNote storedNote = storedCalibrationNote(vi);
        initCalc();
        changeTable();
        offerAdcRange();
        tarvo->Session = vi;
        noteRevision(vi, *tarvo);
        // The module is open: the notice goes before the operator may be
        // asked for its serial.
        msgpHide();
        feed::moduleOpened(*tarvo, serialOf(*tarvo));
        ui::SetCtrlVal(hMP, MP_I, unsigned{tarvo->IntfNum});
        ui::SetCtrlVal(hMP, MP_K, unsigned{tarvo->CrateLA});
        ui::SetCtrlVal(hMP, MP_S, unsigned{tarvo->Slot});
        tellStoredCalibration(storedNote);
    }
    setLED();
    return 0;
}

void W_Select(int, int, void *, int) { SelectTARVO(); }

// Results taken against a meter whose calibration has lapsed or is not on
// record are not traceable; the operator hears it once per choice. Only a lab
// that keeps a settings file tracks its meters' calibration.
void warnOfMeterCalibration()
{
    if (!feed::labSettings().present)
        return;
    const std::optional<feed::CalibrationNote> note = feed::chosenMeterNoted();
    if (!note)
        return;
    if (note->overdue)
        ui::MessagePopup(kMeterTitle, kMeterOverdue + note->due + kMeterNotTraceable + kNoStatement + ".");
    else if (!note->noStatement.empty())
        ui::MessagePopup(kMeterTitle,
                         "Характеристики точности выбранного мультиметра не охватывают срок с его "
                         "калибровки: " +
                             note->noStatement + "." + kNoStatement + kReportTellsIt);
    else if (note->unknown)
        ui::MessagePopup(kMeterTitle, std::string(kMeterUnknown) + kMeterNotTraceable);
}

void selectMultimeter(int menuBar, int menuItem, void *callbackData, int panel)
{
    selHP(menuBar, menuItem, callbackData, panel);
    if (hasMultimeter())
        warnOfMeterCalibration();
}

void MnuProgExit(int, int, void *, int) { confirmExit("Завершить работу с ТАРВО ?"); }

int CloseCallback(int, int, int event, void *, int, int)
{
    if (event == ui::EVENT_COMMIT)
        confirmExit("Завершить работу с ТАРВО?");
    return 0;
}

void registerShellCallbacks()
{
    ui::registerMenuCallback("W_Select", W_Select);
    ui::registerMenuCallback("MnuProgExit", MnuProgExit);
    ui::registerCallback("CloseCallback", CloseCallback);
    ui::registerCallback("SelftestCallback", SelftestCallback);
    ui::registerCallback("CloseSelftestCallback", CloseSelftestCallback);
    ui::registerCallback("AboutCallback", AboutCallback);
    ui::registerCallback("CloseAboutPopupCallback", CloseAboutPopupCallback);
    ui::registerCallback("ResetCallback", ResetCallback);
    ui::registerCallback("CloseInterruptCallback", CloseInterruptCallback);
}

void registerAllCallbacks()
{
    registerShellCallbacks();
    registerCalibrationCallbacks();
    registerVerificationCallbacks();
    registerGaugeCallbacks();
    registerHistoryCallbacks();
    // Over the multimeter layer's own: the calibration warning needs the lab's settings.
    ui::registerMenuCallback("selHP", selectMultimeter);
    registerSelectionCallbacks();
    registerItemCallbacks();
}
