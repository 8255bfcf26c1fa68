// Stand-in driver of the mezzanine carrier "korbus_32.dll": crate carriers
// and USB or network carrier boxes, told apart from other instruments by
// their identification reply.
#pragma GCC visibility push(default)
#include "interfaces/korbus.h"
#pragma GCC visibility pop

#include "drivers/support/message_io.h"
#include "drivers/support/plug_and_play.h"

#include <cstdio>
#include <map>
#include <string>

using namespace tv::drivers;

namespace {

// Compared with the start of the reply, so whatever follows, such as a model or version field,
// does not matter.
constexpr const char *kCarrierIdentification = "KASTELINOR,KORBUS";

// Carrier session -> its resource manager session.
std::map<ViSession, ViSession> &sessions()
{
    static std::map<ViSession, ViSession> open;
    return open;
}

} // namespace

extern "C" {

// Identification is asked whatever idQuery says. The session is handed out and recorded only after
// every step has passed; on failure *vi stays VI_NULL, as openInstrument left it.
ViStatus korbus_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi)
{
    (void)idQuery;
    ViSession rm = VI_NULL;
    ViSession session = VI_NULL;
    ViStatus status = openInstrument(resource, vi, rm, session);
    if (status < VI_SUCCESS)
        return status;
    // Whatever answers, only a carrier's identification makes it one.
    std::string reply;
    if (status >= VI_SUCCESS)
        status = query(session, "*IDN?", reply);
    if (status >= VI_SUCCESS && reply.rfind(kCarrierIdentification, 0) != 0)
        status = kErrorFailId;
    if (status >= VI_SUCCESS && reset) {
        // The carrier answers *RST with "OK", and that reply has to be read here or it would be
        // taken for the answer to the next query.
        status = query(session, "*RST", reply);
        if (status >= VI_SUCCESS && reply != "OK")
            status = kErrorInvalidResponse;
    }
    if (status < VI_SUCCESS) {
        // Closing a resource manager session also closes the sessions opened through it, so the
        // instrument needs no close of its own.
        viClose(rm);
        return status;
    }
    sessions()[session] = rm;
    *vi = session;
    return VI_SUCCESS;
}

ViStatus korbus_close(ViSession vi)
{
    const auto found = sessions().find(vi);
    if (found == sessions().end())
        return VI_ERROR_INV_OBJECT;
    // Copied first, because erase makes the iterator invalid.
    const ViSession rm = found->second;
    sessions().erase(found);
    viClose(vi);
    viClose(rm);
    return VI_SUCCESS;
}

// Asks what sits at one of the carrier's four positions.
ViStatus korbus_m_type_q(ViSession vi, ViInt16 position, ViInt16 *present, ViInt16 *type)
{
    if (!sessions().count(vi))
        return VI_ERROR_INV_OBJECT;
    if (position < 1 || position > 4)
        return errorParameter(2);
    if (!present)
        return errorParameter(3);
    if (!type)
        return errorParameter(4);
    std::string reply;
    const ViStatus status = query(vi, "MEZ? " + std::to_string(position), reply);
    if (status < VI_SUCCESS)
        return status;
    int isPresent = 0;
    int mezzanineType = 0;
    // Both numbers must be there before either output is written. "1,32" gives present 1 and type
    // 32; for an empty position the type is set to 0 whatever the reply says.
    if (std::sscanf(reply.c_str(), "%d,%d", &isPresent, &mezzanineType) != 2)
        return kErrorInvalidResponse;
    *present = static_cast<ViInt16>(isPresent ? 1 : 0);
    *type = static_cast<ViInt16>(isPresent ? mezzanineType : 0);
    return VI_SUCCESS;
}

} // extern "C"
