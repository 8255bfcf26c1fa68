// Talking to a message-based instrument: one command, one reply.
#pragma once

#include "interfaces/visa.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tv::drivers {

// The opening every driver's init makes: checks the out-pointer (cleared) and
// the resource name, opens a resource manager and the resource through it.
// On failure nothing stays open.
ViStatus openInstrument(ViConstRsrc resource, ViSession *vi, ViSession &rm, ViSession &session);

// The longest reply a driver takes; none of the instruments' answers comes near.
constexpr std::size_t kLongestReply = std::size_t{16} * 1024;

// Sends command and reads the whole reply. A read that fails, a reply longer
// than kLongestReply (kErrorInvalidResponse), one that takes longer than the
// session's time-out in all (VI_ERROR_TMO) and one cut short by a signal to
// end the program (VI_ERROR_ABORT) leave the reply empty and the device
// cleared, so that no late or left-over answer is taken for the reply to the
// next command.
ViStatus query(ViSession vi, const std::string &command, std::string &reply);

// A number as a command parameter ("%.10g").
std::string numberText(double value);
// The reply without its line end (CR, LF).
std::string withoutLineEnd(std::string reply);
// "+1.0E+01,-2.5E-03" -> numbers; false when the reply is not a list of them.
bool parseNumbers(const std::string &reply, std::vector<double> &values);
// The second comma-separated field of an identification.
std::string identificationModel(const std::string &reply);

// Reads the "ERR <n>" replies of the simulated instruments into statuses:
// 0 for an answer that is not an error.
int instrumentError(const std::string &reply);

} // namespace tv::drivers
