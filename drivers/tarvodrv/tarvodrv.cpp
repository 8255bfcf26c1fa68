// Stand-in driver of the TARVO source module. It reaches the module only
// through VISA register accesses and owns one calibration record per session.
#pragma GCC visibility push(default)
#include "interfaces/tarvodrv.h"
#pragma GCC visibility pop

#include "platform/core/clock.h"
#include "interfaces/tarvo_registers.h"
#include "drivers/support/plug_and_play.h"
#include "drivers/support/status_text.h"
#include "drivers/tarvodrv/conversion.h"
#include "drivers/tarvodrv/flash_image.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

using namespace tv::drivers;
namespace reg = tv::reg;

namespace {

constexpr int kMakerId = 0xC5A;
constexpr double kValueLimit = 10.5;      // mA or V; beyond it a value is refused
constexpr double kSelfTestPatience = 1.0; // seconds
constexpr const char *kDriverRevision = "tarvodrv 1.0.0";

constexpr ViStatus kErrorSelfTestHung = kInstrumentError + 0x11;
static_assert(TARVODRV_ERROR_FLASH_INVALID == kInstrumentError + 0x10);
static_assert(TARVODRV_ERROR_FLASH_BLANK == kInstrumentError + 0x12);

struct Session {
    ViSession rm = VI_NULL;
    // Stays at one address while the session is open; aligned so that the
    // doubles of the packed layout are too, for everyone who reads them.
    alignas(8) CalcRecord calc{};
};

std::map<ViSession, std::unique_ptr<Session>> &sessions()
{
    static std::map<ViSession, std::unique_ptr<Session>> open;
    return open;
}

Session *find(ViSession vi)
{
    const auto found = sessions().find(vi);
    return found == sessions().end() ? nullptr : found->second.get();
}

ViStatus out16(ViSession vi, unsigned offset, ViUInt16 value) { return viOut16(vi, VI_A16_SPACE, offset, value); }

ViStatus in16(ViSession vi, unsigned offset, ViUInt16 &value) { return viIn16(vi, VI_A16_SPACE, offset, &value); }

ViStatus resetModule(ViSession vi)
{
    ViUInt16 control = 0;
    const ViStatus status = in16(vi, reg::kControl, control);
    if (status < VI_SUCCESS)
        return status;
    return out16(vi, reg::kControl, static_cast<ViUInt16>((control & ~reg::kControlEepromSelect) | reg::kControlReset));
}

ViStatus identify(ViSession vi)
{
    ViUInt16 maker = 0;
    ViUInt16 model = 0;
    const ViStatus a = viGetAttribute(vi, VI_ATTR_MANF_ID, &maker);
    const ViStatus b = viGetAttribute(vi, VI_ATTR_MODEL_CODE, &model);
    if (a < VI_SUCCESS || b < VI_SUCCESS || maker != kMakerId || (model & 0x0FFF) != TARVODRV_MODEL_CODE)
        return kErrorFailId;
    return VI_SUCCESS;
}

bool plausible(double value) { return std::isfinite(value) && std::fabs(value) <= kValueLimit; }

void copyText(ViChar *to, const char *text) { std::snprintf(to, TARVODRV_TEXT_LEN, "%s", text); }

} // namespace

extern "C" {

ViStatus tarvodrv_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi)
{
    if (!vi)
        return errorParameter(4);
    *vi = VI_NULL;
    if (!resource)
        return errorParameter(1);
    auto session = std::make_unique<Session>();
    ViStatus status = viOpenDefaultRM(&session->rm);
    if (status < VI_SUCCESS)
        return status;
    ViSession handle = VI_NULL;
    status = viOpen(session->rm, resource, VI_NULL, VI_NULL, &handle);
    if (status >= VI_SUCCESS && idQuery)
        status = identify(handle);
    if (status >= VI_SUCCESS && reset)
        status = resetModule(handle);
    FlashImage image{};
    if (status >= VI_SUCCESS)
        status = readFlashImage(handle, image);
    if (status < VI_SUCCESS) {
        viClose(session->rm);
        return status;
    }
    // A blank or damaged memory leaves the record untagged: the program
    // then brings it to its defaults.
    if (imageValid(image))
        copyImageToRecord(image, session->calc);
    sessions()[handle] = std::move(session);
    *vi = handle;
    return VI_SUCCESS;
}

ViStatus tarvodrv_close(ViSession vi)
{
    const auto found = sessions().find(vi);
    if (found == sessions().end())
        return VI_ERROR_INV_OBJECT;
    const ViSession rm = found->second->rm;
    sessions().erase(found);
    viClose(vi);
    viClose(rm);
    return VI_SUCCESS;
}

ViStatus tarvodrv_reset(ViSession vi)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    return resetModule(vi);
}

ViStatus tarvodrv_switch(ViSession vi, ViInt16 channel, ViInt16 state)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (channel < 0 || channel > 16)
        return errorParameter(2);
    if ((state != 0 && state != 1) || (channel == 0 && state != 0))
        return errorParameter(3);
    if (channel == 0)
        return out16(vi, reg::kOutputs, 0);
    ViUInt16 outputs = 0;
    const ViStatus status = in16(vi, reg::kOutputs, outputs);
    if (status < VI_SUCCESS)
        return status;
    const ViUInt16 bit = static_cast<ViUInt16>(1u << (channel - 1));
    return out16(vi, reg::kOutputs, static_cast<ViUInt16>(state ? (outputs | bit) : (outputs & ~bit)));
}

ViStatus tarvodrv_config(ViSession vi, ViInt16 channel, ViReal64 current, ViReal64 voltage, ViInt16 mode)
{
    Session *s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (channel < 1 || channel > 16)
        return errorParameter(2);
    if (!plausible(current))
        return errorParameter(3);
    if (!plausible(voltage))
        return errorParameter(4);
    if (mode != 0 && mode != 1)
        return errorParameter(5);
    const std::uint16_t codeI = currentCode(s->calc, channel - 1, current);
    const VoltageSetting u = voltageSetting(s->calc, channel - 1, voltage);
    ViUInt16 setup = 0;
    if (u.fine)
        setup |= reg::kSetupFine;
    if (mode == 0)
        setup |= reg::kSetupCurrentPriority;
    ViStatus status = out16(vi, reg::kChannel, static_cast<ViUInt16>(channel));
    if (status >= VI_SUCCESS)
        status = out16(vi, reg::kCurrentDac, codeI);
    if (status >= VI_SUCCESS)
        status = out16(vi, reg::kVoltageDac, u.code);
    if (status >= VI_SUCCESS)
        status = out16(vi, reg::kSetup, setup);
    if (status < VI_SUCCESS)
        return status;
    s->calc.codeI = codeI;
    s->calc.codeU = u.code;
    return VI_SUCCESS;
}

ViStatus tarvodrv_mACP(ViSession vi, ViInt16 channel, ViInt16 bits, ViInt16 flags, ViInt16 *reading)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (channel < 1 || channel > 16)
        return errorParameter(2);
    if (bits != 16)
        return errorParameter(3);
    if (flags != 0)
        return errorParameter(4);
    if (!reading)
        return errorParameter(5);
    ViStatus status = out16(vi, reg::kAdcStart, static_cast<ViUInt16>(channel));
    ViUInt16 raw = 0;
    if (status >= VI_SUCCESS)
        status = in16(vi, reg::kAdcResult, raw);
    if (status >= VI_SUCCESS)
        *reading = static_cast<ViInt16>(raw);
    return status;
}

ViStatus tarvodrv_read_flash(ViSession vi)
{
    Session *s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    FlashImage image{};
    const ViStatus status = readFlashImage(vi, image);
    if (status < VI_SUCCESS)
        return status;
    if (imageBlank(image))
        return TARVODRV_ERROR_FLASH_BLANK;
    if (!imageValid(image))
        return TARVODRV_ERROR_FLASH_INVALID;
    copyImageToRecord(image, s->calc);
    return VI_SUCCESS;
}

ViStatus tarvodrv_get_calc_ptr(ViSession vi, CalcRecord **calc)
{
    Session *s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (!calc)
        return errorParameter(2);
    *calc = &s->calc;
    return VI_SUCCESS;
}

ViStatus tarvodrv_self_test(ViSession vi, ViInt16 *result, ViChar message[TARVODRV_TEXT_LEN])
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (!result)
        return errorParameter(2);
    if (!message)
        return errorParameter(3);
    ViStatus status = out16(vi, reg::kSelfTest, 1);
    if (status < VI_SUCCESS)
        return status;
    ViUInt16 code = reg::kSelfTestRunning;
    for (double waited = 0.0; waited <= kSelfTestPatience; waited += reg::kSelfTestTime) {
        Delay(reg::kSelfTestTime);
        status = in16(vi, reg::kSelfTest, code);
        if (status < VI_SUCCESS)
            return status;
        if (code != reg::kSelfTestRunning)
            break;
    }
    if (code == reg::kSelfTestRunning)
        return kErrorSelfTestHung;
    *result = static_cast<ViInt16>(code);
    if (code == 0)
        copyText(message, "Самоконтроль пройден, неисправностей нет");
    else
        std::snprintf(message, TARVODRV_TEXT_LEN, "Самоконтроль: обнаружена неисправность, код %d", code);
    return VI_SUCCESS;
}

ViStatus tarvodrv_revision_query(ViSession vi, ViChar driverRevision[TARVODRV_TEXT_LEN],
                                 ViChar instrumentRevision[TARVODRV_TEXT_LEN])
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (!driverRevision)
        return errorParameter(2);
    if (!instrumentRevision)
        return errorParameter(3);
    ViUInt16 revision = 0;
    const ViStatus status = in16(vi, reg::kRevision, revision);
    if (status < VI_SUCCESS)
        return status;
    copyText(driverRevision, kDriverRevision);
    std::snprintf(instrumentRevision, TARVODRV_TEXT_LEN, "%X.%02X", revision >> 8, revision & 0xFF);
    return VI_SUCCESS;
}

ViStatus tarvodrv_error_message(ViSession, ViStatus status, ViChar message[TARVODRV_TEXT_LEN])
{
    static const OwnTexts own = {
        {VI_ERROR_INV_OBJECT, "Модуль ТАРВО не открыт"},
        {kErrorFailId, "Прибор не опознан как модуль ТАРВО"},
        {TARVODRV_ERROR_FLASH_INVALID, "Данные во флэш-ППЗУ модуля недействительны (метка или контрольная сумма)"},
        {TARVODRV_ERROR_FLASH_BLANK, "Флэш-ППЗУ модуля не записано: калибровки в нём нет"},
        {kErrorSelfTestHung, "Самоконтроль модуля не завершился"},
    };
    return writeStatusText(status, message, Language::Russian, own);
}

} // extern "C"
