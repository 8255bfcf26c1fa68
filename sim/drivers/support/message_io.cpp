#include "sim/drivers/support/message_io.h"

#include "platform/visa/status_codes.h"
#include "sim/drivers/support/plug_and_play.h"

#include <cstdlib>

namespace tv::drivers {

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
