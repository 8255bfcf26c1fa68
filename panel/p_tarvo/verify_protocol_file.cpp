// The protocol file on disk.
#include "panel/p_tarvo/verify_internal.h"
#include "platform/core/cp1251.h"

namespace verify {

int openProtocolFile(const char *path)
{
    return tv::openTextFileAppend(path != nullptr ? path : "");
}

void writeProtocolFile(int handle, const char *utf8)
{
    // A failed write changes nothing else; the line is still on screen.
    tv::writeTextFile(handle, utf8);
}

void closeProtocolFile(int handle)
{
    tv::closeTextFile(handle);
}

} // namespace verify
