#include "platform/visa/message_reply.h"

#include "platform/core/clock.h"
#include "platform/visa/status_codes.h"

#include <algorithm>

namespace tv::visa {

namespace {

// A reply longer than this is no identification or reading; the device is
// cleared rather than read on and on.
constexpr ViUInt32 kDropLimit = 64 * 1024;
constexpr double kUsualTimeout = 2.0; // seconds
constexpr double kIdlePause = 0.01;
constexpr ViUInt32 kEndless = 0xFFFFFFFFu;

} // namespace

bool expandLiteralFormat(const char *format, std::string &out)
{
    for (const char *p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] != '%')
            return false;
        out += '%';
        ++p;
    }
    return true;
}

ViStatus dropRestOfMessage(const VisaCalls &calls, ViSession vi)
{
    // The session's time-out bounds the whole drop, however the library
    // hands out the rest (a piece with nothing in it is followed by a
    // pause, so the time runs out even on a clock that only waits advance);
    // an endless one drops for the usual time. Then the device is cleared.
    ViUInt32 ms = 0;
    const double limit =
        calls.getAttribute(vi, VI_ATTR_TMO_VALUE, &ms) >= VI_SUCCESS && ms != kEndless ? ms / 1000.0 : kUsualTimeout;
    Clock &clock = currentClock();
    const double end = clock.now() + limit;
    char chunk[VI_FIND_BUFLEN];
    for (ViUInt32 dropped = 0; dropped < kDropLimit;) {
        ViUInt32 got = 0;
        const ViStatus status = calls.read(vi, chunk, sizeof chunk, &got);
        if (status < VI_SUCCESS)
            break;
        if (status != VI_SUCCESS_MAX_CNT)
            return VI_SUCCESS;
        dropped += got;
        const double now = clock.now();
        if (!(now < end))
            break;
        if (got == 0)
            clock.delay(std::min(kIdlePause, end - now));
    }
    const ViStatus cleared = calls.clear(vi);
    return cleared < VI_SUCCESS ? cleared : VI_SUCCESS;
}

} // namespace tv::visa
