#include "platform/visa/message_reply.h"

#include "platform/visa/status_codes.h"

namespace tv::visa {

namespace {

// A reply longer than this is no identification or reading; the device is
// cleared rather than read on and on.
constexpr ViUInt32 kDropLimit = 64 * 1024;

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
    char chunk[VI_FIND_BUFLEN];
    for (ViUInt32 dropped = 0; dropped < kDropLimit;) {
        ViUInt32 got = 0;
        const ViStatus status = calls.read(vi, chunk, sizeof chunk, &got);
        if (status < VI_SUCCESS)
            break;
        if (status != VI_SUCCESS_MAX_CNT)
            return VI_SUCCESS;
        dropped += got > 0 ? got : 1;
    }
    const ViStatus cleared = calls.clear(vi);
    return cleared < VI_SUCCESS ? cleared : VI_SUCCESS;
}

} // namespace tv::visa
