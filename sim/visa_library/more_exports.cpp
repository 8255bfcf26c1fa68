// The VISA calls ordinary clients make beyond the program's subset, under
// their standard C names; the subset itself is exported by the VISA layer's
// own export file.
#include "platform/visa/visa_extras.h"

namespace own = tv::visa::own;

extern "C" {

ViStatus viParseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *interfaceType, ViUInt16 *interfaceNumber)
{
    return own::viParseRsrc(rm, name, interfaceType, interfaceNumber);
}

ViStatus viParseRsrcEx(ViSession rm, ViConstRsrc name, ViUInt16 *interfaceType, ViUInt16 *interfaceNumber,
                       ViChar resourceClass[VI_FIND_BUFLEN], ViChar expandedName[VI_FIND_BUFLEN],
                       ViChar alias[VI_FIND_BUFLEN])
{
    return own::viParseRsrcEx(rm, name, interfaceType, interfaceNumber, resourceClass, expandedName, alias);
}

ViStatus viReadSTB(ViSession vi, ViUInt16 *status) { return own::viReadSTB(vi, status); }

ViStatus viDisableEvent(ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    return own::viDisableEvent(vi, event, mechanism);
}

ViStatus viDiscardEvents(ViSession vi, ViEventType event, ViUInt16 mechanism)
{
    return own::viDiscardEvents(vi, event, mechanism);
}

ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 *value)
{
    return own::viIn8(vi, space, offset, value);
}

ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 *value)
{
    return own::viIn32(vi, space, offset, value);
}

ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 value)
{
    return own::viOut8(vi, space, offset, value);
}

ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 value)
{
    return own::viOut32(vi, space, offset, value);
}

ViStatus viMoveIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt8 *buffer)
{
    return own::viMoveIn8(vi, space, offset, length, buffer);
}

ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt16 *buffer)
{
    return own::viMoveIn16(vi, space, offset, length, buffer);
}

ViStatus viMoveIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt32 *buffer)
{
    return own::viMoveIn32(vi, space, offset, length, buffer);
}

ViStatus viMoveOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt8 *buffer)
{
    return own::viMoveOut8(vi, space, offset, length, buffer);
}

ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt16 *buffer)
{
    return own::viMoveOut16(vi, space, offset, length, buffer);
}

ViStatus viMoveOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt32 *buffer)
{
    return own::viMoveOut32(vi, space, offset, length, buffer);
}

} // extern "C"
