// Texts for the statuses a driver returns: the common VISA and driver
// statuses in the driver's language, its own statuses on top.
#pragma once

#include "interfaces/visa.h"

#include <map>
#include <string>

namespace tv::drivers {

enum class Language { Russian, English };

using OwnTexts = std::map<ViStatus, const char *>;

// Every status gets a text; unknown ones a generic one naming the number.
std::string statusText(ViStatus status, Language language, const OwnTexts &own = {});

// Writes the text into the caller's 256 characters, always terminated.
// VI_ERROR_PARAMETER3 when there is nowhere to write it.
ViStatus writeStatusText(ViStatus status, ViChar message[256], Language language, const OwnTexts &own = {});

} // namespace tv::drivers
