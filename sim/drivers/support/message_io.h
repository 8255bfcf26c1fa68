// Talking to a message-based instrument: one command, one reply.
#pragma once

#include "interfaces/visa.h"

#include <string>

namespace tv::drivers {

// The opening every driver's init makes: checks the out-pointer (cleared) and
// the resource name, opens a resource manager and the resource through it.
// On failure nothing stays open.
ViStatus openInstrument(ViConstRsrc resource, ViSession *vi, ViSession &rm, ViSession &session);

// Sends command and reads the whole reply.
ViStatus query(ViSession vi, const std::string &command, std::string &reply);

// Reads the "ERR <n>" replies of the simulated instruments into statuses:
// 0 for an answer that is not an error.
int instrumentError(const std::string &reply);

} // namespace tv::drivers
