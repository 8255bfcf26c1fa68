// Kept apart from the shell: the helper namespace shares its name with the
// shell's record pointer, so the two cannot meet in one file.
#include <string>

#include "platform/core/dynlib.h"

const char *uirPath();

const char *uirPath()
{
    static const std::string path = tv::programDirectory() + "/p_tarvo.uir";
    return path.c_str();
}
