// The one status report of the multimeter layer, and the examined call
// sequences built on it.
#include "panel/gauge/gauge.h"

#include <cstring>
#include <string_view>

#include "panel/gauge/dmm_families.h"
#include "panel/gauge/dmm_steps.h"
#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "platform/core/text.h"
#include "platform/ui/ui.h"

namespace {

// The error_message entry of the first kind with an open session. A failed
// init leaves no session: for the status line of the meter being opened,
// that of its family, whose driver tells a status without one.
decltype(&hpe1412_error_message) messageSource(bool opening)
{
    if (const DmmFamily *family = dmmFamilyFor(DmmOperation::errorMessage))
        return *family->errorMessage;
    if (!opening)
        return nullptr;
    const std::string_view family = multimeterState.setting.family;
    if (family == "hpe1412")
        return p_hpe1412_error_message;
    if (family == "hp3458a")
        return p_hp3458a_error_message;
    if (family == "voltra")
        return p_voltra_error_message;
    if (family == "voltrix")
        return p_voltrix_error_message;
    if (family == "mvoltrix")
        return p_mvoltrix_error_message;
    return nullptr;
}

constexpr std::size_t statusLineLength = 255;

// The driver's text for a status; the buffer is 256 characters by contract,
// the slack and our own terminator keep an over-long or unterminated text
// from running past it.
std::string driverTextOf(ViStatus status, bool opening)
{
    char message[1024] = {};
    if (auto errorMessage = messageSource(opening))
        errorMessage(0, status, message);
    message[sizeof message - 1] = '\0';
    return message;
}

// What the last failed step returned and showed, for whoever has to tell the
// operator later why a reading was not taken.
ViStatus lastFailedStatus = 0;
std::string lastFailure;

// The label up to its first "(" and the driver's text, within the status line.
std::string statusLineOf(const char *label, ViStatus status)
{
    const std::string text = driverTextOf(status, true);
    const char *message = text.c_str();

    const char *labelText = label ? label : "";
    const std::size_t labelLength = std::strcspn(labelText, "(");

    char line[statusLineLength + 1] = {};
    std::size_t used = tv::utf8PrefixLength({labelText, labelLength}, statusLineLength);
    std::memcpy(line, labelText, used);
    const std::size_t taken = tv::utf8PrefixLength(message, statusLineLength - used);
    std::memcpy(line + used, message, taken);
    used += taken;
    line[used] = '\0';
    return line;
}

} // namespace

std::string dmmStatusText(ViStatus status) { return driverTextOf(status, false); }

void reportDmmError(const char *label, ViStatus status)
{
    if (status == 0)
        return;
    const std::string line = statusLineOf(label, status);
    if (status < 0) {
        lastFailedStatus = status;
        lastFailure = line;
    }
    showStatusLine(line);
}

std::string dmmFailureText(ViStatus status) { return status == lastFailedStatus ? lastFailure : std::string(); }

ViStatus runDmmSteps(std::initializer_list<DmmStep> steps)
{
    ViStatus result = 0;
    for (const DmmStep &step : steps) {
        result = step.call();
        dmmStatus = result;
        reportDmmError(step.label, result);
        if (result < 0)
            break;
    }
    return result;
}
