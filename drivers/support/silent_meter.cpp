/*
 * Opens and closes meter sessions and gives derived drivers checked ways to send commands and
 * queries. After each command written, and after a failed query, the meter is asked for its error,
 * and the number it gives becomes the driver's status. init records the session's resource manager
 * before it identifies or resets the meter, because command and ask turn away a session that is
 * not in that map.
 */
#include "drivers/support/silent_meter.h"

#include "drivers/support/message_io.h"
#include "platform/core/number_text.h"

#include <optional>
#include <string_view>

namespace tv::drivers {

ViStatus SilentMeter::init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean resetting, ViSession *vi)
{
    ViSession rm = VI_NULL;
    ViSession session = VI_NULL;
    ViStatus status = openInstrument(resource, vi, rm, session);
    if (status < VI_SUCCESS)
        return status;
    managers_[session] = rm;
    begin(session);
    // A failed identification skips the reset, so a meter of another kind keeps its settings.
    if (idQuery)
        status = identify(session);
    if (status >= VI_SUCCESS && resetting)
        status = reset(session);
    if (status < VI_SUCCESS) {
        close(session);
        return status;
    }
    *vi = session;
    return VI_SUCCESS;
}

ViStatus SilentMeter::close(ViSession vi)
{
    const auto found = managers_.find(vi);
    if (found == managers_.end())
        return VI_ERROR_INV_OBJECT;
    // The manager is copied out before erase makes the iterator invalid. The instrument session is
    // closed first, since closing a resource manager also closes the sessions opened through it.
    const ViSession rm = found->second;
    managers_.erase(found);
    end(vi);
    viClose(vi);
    viClose(rm);
    return VI_SUCCESS;
}

ViStatus SilentMeter::errorMessage(ViStatus status, ViChar message[256]) const
{
    return meterStatusText(status, message, language_);
}

ViStatus SilentMeter::meterError(ViSession vi)
{
    std::string reply;
    const ViStatus status = query(vi, errorQuery_, reply);
    if (status < VI_SUCCESS)
        return status;
    // "<number>,<text>": a reading that comes late is no answer to it.
    const std::string text = withoutLineEnd(reply);
    // A reply that starts with "0," gives success; a reading without a comma gives
    // kErrorInvalidResponse.
    const std::size_t comma = text.find(',');
    const std::optional<long long> code =
        comma == std::string::npos ? std::nullopt : readInteger(std::string_view(text).substr(0, comma));
    if (!code)
        return kErrorInvalidResponse;
    return *code == 0 ? VI_SUCCESS : statusOf(static_cast<int>(*code));
}

ViStatus SilentMeter::command(ViSession vi, const std::string &text)
{
    if (!known(vi))
        return VI_ERROR_INV_OBJECT;
    ViUInt32 written = 0;
    const ViStatus wrote = viWrite(vi, text.data(), static_cast<ViUInt32>(text.size()), &written);
    return wrote < VI_SUCCESS ? wrote : meterError(vi);
}

ViStatus SilentMeter::ask(ViSession vi, const std::string &text, std::string &reply)
{
    if (!known(vi))
        return VI_ERROR_INV_OBJECT;
    const ViStatus status = query(vi, text, reply);
    reply = withoutLineEnd(reply);
    if (status >= VI_SUCCESS)
        return status;
    // A query the meter refused gives no answer; its error says why. When
    // there is none to tell (or the error query goes astray too), the status
    // stands: a time-out is not the meter refusing anything.
    const ViStatus why = meterError(vi);
    // A timed-out query followed by error number 0 returns the time-out; a number that statusOf
    // maps to a failure replaces it.
    return why < VI_SUCCESS && why != kErrorInvalidResponse ? why : status;
}

} // namespace tv::drivers
