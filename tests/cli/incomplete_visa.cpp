// A VISA library that lacks viStatusDesc: everything else answers that no
// instrument is there.
#include "interfaces/visa.h"

extern "C" {

__attribute__((visibility("default"))) ViStatus viOpenDefaultRM(ViSession *rm)
{
    *rm = VI_NULL;
    return VI_ERROR_SYSTEM_ERROR;
}

#define NO_INSTRUMENT(name, ...)                                                                                       \
    __attribute__((visibility("default"))) ViStatus name(__VA_ARGS__) { return VI_ERROR_RSRC_NFOUND; }

NO_INSTRUMENT(viFindRsrc, ViSession, const char *, ViFindList *, ViUInt32 *, ViChar *)
NO_INSTRUMENT(viFindNext, ViFindList, ViChar *)
NO_INSTRUMENT(viOpen, ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViSession *)
NO_INSTRUMENT(viClose, ViObject)
NO_INSTRUMENT(viGetAttribute, ViObject, ViAttr, void *)
NO_INSTRUMENT(viSetAttribute, ViObject, ViAttr, ViAttrState)
NO_INSTRUMENT(viLock, ViSession, ViAccessMode, ViUInt32, const char *, ViChar *)
NO_INSTRUMENT(viUnlock, ViSession)
NO_INSTRUMENT(viQueryf, ViSession, const char *, const char *, ...)
NO_INSTRUMENT(viWrite, ViSession, const void *, ViUInt32, ViUInt32 *)
NO_INSTRUMENT(viRead, ViSession, void *, ViUInt32, ViUInt32 *)
NO_INSTRUMENT(viIn16, ViSession, ViUInt16, ViBusAddress, ViUInt16 *)
NO_INSTRUMENT(viOut16, ViSession, ViUInt16, ViBusAddress, ViUInt16)

} // extern "C"
