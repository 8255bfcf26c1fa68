/*
 * Turns a status number into a sentence in Russian or English. The search runs from the specific
 * to the general: the driver's own table, the common table, the range of parameter errors, the
 * VISA names, and last a generic text with the number in hexadecimal. writeStatusText puts the
 * same text into a fixed character buffer.
 */
#include "drivers/support/status_text.h"

#include "platform/core/text.h"
#include "platform/visa/status_codes.h"
#include "drivers/support/plug_and_play.h"
#include "platform/visa/status_names.h"

#include <cstdio>
#include <cstring>

namespace tv::drivers {

namespace {

struct Texts {
    const char *russian;
    const char *english;
};

const std::map<ViStatus, Texts> &commonTexts()
{
    // Built on the first call and kept until the program ends, so the iterators and string
    // pointers that statusText takes from it stay valid.
    static const std::map<ViStatus, Texts> texts = {
        {VI_SUCCESS, {"Операция выполнена успешно", "No error"}},
        {VI_SUCCESS_MAX_CNT, {"Прочитано столько, сколько вмещает буфер", "Read as much as the buffer holds"}},
        {VI_WARN_NULL_OBJECT, {"Закрыт пустой сеанс", "A null session was closed"}},
        {VI_ERROR_SYSTEM_ERROR, {"Системная ошибка VISA", "VISA system error"}},
        {VI_ERROR_INV_OBJECT, {"Неверный сеанс: прибор не открыт", "Invalid session: the instrument is not open"}},
        {VI_ERROR_RSRC_LOCKED, {"Ресурс занят другим сеансом", "The resource is locked by another session"}},
        {VI_ERROR_INV_EXPR, {"Неверное выражение поиска", "Invalid search expression"}},
        {VI_ERROR_RSRC_NFOUND, {"Ресурс VISA не найден", "VISA resource not found"}},
        {VI_ERROR_INV_RSRC_NAME, {"Неверное имя ресурса VISA", "Invalid VISA resource name"}},
        {VI_ERROR_TMO, {"Истекло время ожидания", "Time-out expired"}},
        {VI_ERROR_NSUP_ATTR, {"Атрибут не поддерживается", "Attribute not supported"}},
        {VI_ERROR_INV_SPACE, {"Неверное адресное пространство", "Invalid address space"}},
        {VI_ERROR_INV_OFFSET, {"Неверное смещение регистра", "Invalid register offset"}},
        {VI_ERROR_ALLOC, {"Недостаточно памяти", "Out of memory"}},
        {VI_ERROR_IO, {"Ошибка ввода-вывода", "Input/output error"}},
        {VI_ERROR_NSUP_OPER, {"Операция не поддерживается этим ресурсом", "Operation not supported by this resource"}},
        {VI_ERROR_INV_PARAMETER, {"Неверный параметр вызова VISA", "Invalid VISA call parameter"}},
        {VI_ERROR_INV_FMT, {"Неверный формат", "Invalid format"}},
        {VI_ERROR_NSUP_FMT, {"Формат не поддерживается", "Format not supported"}},
        {VI_ERROR_INV_ACC_MODE, {"Неверный режим доступа", "Invalid access mode"}},
        {VI_ERROR_SESN_NLOCKED, {"Сеанс не заблокирован", "The session holds no lock"}},
        {kErrorFailId, {"Прибор не опознан: ответ на запрос идентификации не тот", "Instrument identification failed"}},
        {kErrorInvalidResponse, {"Непонятный ответ прибора", "Unexpected response from the instrument"}},
    };
    return texts;
}

} // namespace

std::string statusText(ViStatus status, Language language, const OwnTexts &own)
{
    const bool russian = language == Language::Russian;
    // An own text overrides the common one and is returned whatever the language, because OwnTexts
    // holds a single string per status. The caller has to pass a table already in the language
    // wanted.
    if (const auto found = own.find(status); found != own.end())
        return found->second;
    if (const auto found = commonTexts().find(status); found != commonTexts().end())
        return russian ? found->second.russian : found->second.english;
    char text[96];
    // Parameter errors are consecutive numbers, so the distance from the first gives the position:
    // 0xBFFC0003 - 0xBFFC0001 + 1 = 3. Positions above 8 fall through to the branches below.
    if (status >= errorParameter(1) && status <= errorParameter(8)) {
        std::snprintf(text, sizeof text, russian ? "Недопустимое значение параметра %d" : "Parameter %d out of range",
                      static_cast<int>(status - errorParameter(1) + 1));
    } else if (const char *name = visa::statusName(status)) {
        std::snprintf(text, sizeof text, russian ? "Код состояния VISA %s (0x%08X)" : "VISA status %s (0x%08X)", name,
                      static_cast<unsigned>(status));
    } else if (status > 0) {
        // VISA warnings are positive and errors negative, so the sign alone picks the wording.
        // Zero does not get this far, as the common table holds VI_SUCCESS. The cast to unsigned
        // matches what %X expects.
        std::snprintf(text, sizeof text, russian ? "Предупреждение с кодом 0x%08X" : "Warning 0x%08X",
                      static_cast<unsigned>(status));
    } else {
        std::snprintf(text, sizeof text, russian ? "Неизвестный код состояния 0x%08X" : "Unknown status 0x%08X",
                      static_cast<unsigned>(status));
    }
    return text;
}

ViStatus writeStatusText(ViStatus status, ViChar message[256], Language language, const OwnTexts &own)
{
    if (!message)
        return errorParameter(3);
    const std::string text = statusText(status, language, own);
    // The limit counts bytes, not letters: with 255 of them the terminator lands in message[255],
    // the last place. A Cyrillic letter takes two bytes in UTF-8, so a plain cut at 255 could
    // split one.
    const std::size_t n = utf8PrefixLength(text, 255);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
    return VI_SUCCESS;
}

} // namespace tv::drivers
