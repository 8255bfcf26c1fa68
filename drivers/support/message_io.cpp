#include "drivers/support/message_io.h"

#include "platform/core/clock.h"
#include "platform/core/number_text.h"
#include "platform/core/termination.h"
#include "platform/visa/status_codes.h"
#include "drivers/support/plug_and_play.h"
#include "platform/visa/visa_extras.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>

namespace tv::drivers {

namespace {

// A library that keeps handing out nothing is asked again only after this
// pause, so that the wait for the reply neither spins nor outlives its time.
constexpr double kIdlePause = 0.01;
// For a library that cannot tell a session's time-out.
constexpr double kUsualTimeout = 2.0;

// The session's time-out in seconds; infinity for one that never ends.
double timeoutSeconds(ViSession vi)
{
    ViUInt32 ms = 0;
    if (viGetAttribute(vi, VI_ATTR_TMO_VALUE, &ms) < VI_SUCCESS)
        return kUsualTimeout;
    return ms == VI_TMO_INFINITE ? std::numeric_limits<double>::infinity() : ms / 1000.0;
}

} // namespace

ViStatus openInstrument(ViConstRsrc resource, ViSession *vi, ViSession &rm, ViSession &session)
{
    if (!vi)
        return errorParameter(4);
    *vi = VI_NULL;
    if (!resource)
        return errorParameter(1);
    rm = VI_NULL;
    session = VI_NULL;
    ViStatus status = viOpenDefaultRM(&rm);
    if (status < VI_SUCCESS)
        return status;
    status = viOpen(rm, resource, VI_NULL, VI_NULL, &session);
    if (status < VI_SUCCESS)
        viClose(rm);
    return status;
}

ViStatus query(ViSession vi, const std::string &command, std::string &reply)
{
    reply.clear();
    ViUInt32 written = 0;
    const ViStatus wrote = viWrite(vi, command.data(), static_cast<ViUInt32>(command.size()), &written);
    if (wrote < VI_SUCCESS)
        return wrote;
    const double limit = timeoutSeconds(vi);
    Clock &clock = currentClock();
    const double start = clock.now();
    char chunk[256];
    for (;;) {
        ViUInt32 got = 0;
        const ViStatus status = viRead(vi, chunk, sizeof chunk, &got);
        if (status < VI_SUCCESS) {
            // A reply that comes after all would answer the next query.
            viClear(vi);
            return status;
        }
        reply.append(chunk, std::min<std::size_t>(got, sizeof chunk));
        if (status != VI_SUCCESS_MAX_CNT)
            return VI_SUCCESS;
        // However the library hands out the reply, the whole of it comes
        // within the session's time-out, and a signal ends the wait.
        if (got == 0)
            clock.delay(kIdlePause);
        const ViStatus end = reply.size() >= kLongestReply ? kErrorInvalidResponse
            : terminationSignal() != 0                     ? VI_ERROR_ABORT
            : clock.now() - start > limit                  ? VI_ERROR_TMO
                                                           : VI_SUCCESS;
        if (end != VI_SUCCESS) {
            viClear(vi);
            reply.clear();
            return end;
        }
    }
}

std::string numberText(double value) { return tv::generalText(value, 10); }

std::string withoutLineEnd(std::string reply)
{
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.pop_back();
    return reply;
}

bool parseNumbers(const std::string &reply, std::vector<double> &values)
{
    std::istringstream in(withoutLineEnd(reply));
    std::string field;
    while (std::getline(in, field, ',')) {
        const std::optional<double> v = readNumber(field);
        if (!v)
            return false;
        values.push_back(*v);
    }
    return !values.empty();
}

std::string identificationModel(const std::string &reply)
{
    const auto first = reply.find(',');
    if (first == std::string::npos)
        return {};
    const auto second = reply.find(',', first + 1);
    return reply.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

int instrumentError(const std::string &reply)
{
    if (reply.rfind("ERR ", 0) != 0)
        return 0;
    const int code = std::atoi(reply.c_str() + 4);
    return code > 0 ? code : 1;
}

} // namespace tv::drivers
