#include "sim/drivers/support/message_io.h"

#include "platform/visa/status_codes.h"

#include <cstdlib>

namespace tv::drivers {

ViStatus query(ViSession vi, const std::string &command, std::string &reply)
{
    reply.clear();
    ViUInt32 written = 0;
    const ViStatus wrote = viWrite(vi, command.data(), static_cast<ViUInt32>(command.size()), &written);
    if (wrote < VI_SUCCESS)
        return wrote;
    char chunk[256];
    for (;;) {
        ViUInt32 got = 0;
        const ViStatus status = viRead(vi, chunk, sizeof chunk, &got);
        if (status < VI_SUCCESS)
            return status;
        reply.append(chunk, got);
        if (status != VI_SUCCESS_MAX_CNT)
            return VI_SUCCESS;
    }
}

int instrumentError(const std::string &reply)
{
    if (reply.rfind("ERR ", 0) != 0)
        return 0;
    const int code = std::atoi(reply.c_str() + 4);
    return code > 0 ? code : 1;
}

} // namespace tv::drivers
