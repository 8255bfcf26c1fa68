// Discovery of the maker's instruments reachable through VISA: crate modules,
// USB and network carrier boxes, and the mezzanines on any carrier.
#include <algorithm>
#include <cstring>
#include <new>

#include "interfaces/korbus.h"
#include "interfaces/visa.h"
#include "panel/driver_binding/dmm_binding.h"
#include "panel/si/bounded_text.h"
#include "panel/si/si.h"

SelectionState selectionState;

namespace {

constexpr ViUInt16 kMakerManufacturerId = 0xC5A;
constexpr ViUInt16 kCarrierBoxModel = 0x1004;
constexpr ViUInt16 kCrateCarrierModel = KORBUS_CRATE_MODEL_CODE;
constexpr ViUInt16 kMaxSlot = 12;
constexpr ViUInt32 kLockTimeoutMs = 2000;
constexpr const char kIdnPrefix[] = "KASTELINOR,KORBUS";
constexpr int kFieldCut = 31;

InstrRecord *&workList = selectionState.workList;
int &workCount = selectionState.workCount;

void describeCrateModule(InstrRecord &r)
{
    const char *format = nullptr;
    switch (r.Model) {
    case kCrateCarrierModel: format = "Н.М.  Л.А.крейта:0x%02X, слот:%d\n(%s)"; break;
    case 0x155: format = "Н.М.У.  Л.А.крейта:0x%02X, слот:%d\n(%s)"; break;
    case 0x177: format = "Н.М.М.  Л.А.крейта:0x%02X, слот:%d\n(%s)"; break;
    default:
        si::formatField(r.Description, sizeof r.Description, "Модель 0x%x Л.А.крейта:0x%02X, слот:%d\n(%s)",
                        unsigned{r.Model}, unsigned{r.CrateLA}, int{r.Slot}, r.Address);
        return;
    }
    si::formatField(r.Description, sizeof r.Description, format, unsigned{r.CrateLA}, int{r.Slot}, r.Address);
}

// Copies up to the next ',' or the end, at most kFieldCut characters; returns
// where the copy stopped.
const char *takeField(const char *from, char *dst, std::size_t size)
{
    int n = 0;
    while (n < kFieldCut && from[n] != '\0' && from[n] != ',')
        ++n;
    char piece[kFieldCut + 1];
    std::memcpy(piece, from, static_cast<std::size_t>(n));
    piece[n] = '\0';
    si::copyField(dst, size, piece);
    return from + n;
}

void stripLineEnd(char *text)
{
    std::size_t len = std::strlen(text);
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r'))
        text[--len] = '\0';
}

// Serial and firmware from the identification reply; false when it is not ours.
bool parseIdentification(const char *reply, InstrRecord &r)
{
    const std::size_t prefixLen = sizeof kIdnPrefix - 1;
    if (std::strncmp(reply, kIdnPrefix, prefixLen) != 0)
        return false;
    const char *p = reply + prefixLen;
    if (*p != '\0')
        ++p; // the separator after the prefix
    p = takeField(p, r.Serial, sizeof r.Serial);
    if (*p == ',')
        takeField(p + 1, r.Firmware, sizeof r.Firmware);
    else
        si::copyField(r.Firmware, sizeof r.Firmware, "n/a");
    return true;
}

// Sends "*IDN?" and reads the reply into reply[VI_FIND_BUFLEN + 1], never
// more: a longer reply is cut, and the device is cleared so that what did
// not fit is not handed to the next reader.
ViStatus queryIdentification(ViSession instr, ViChar *reply)
{
    static const char kQuery[] = "*IDN?\n";
    ViUInt32 count = 0;
    const ViStatus wrote = viWrite(instr, kQuery, sizeof kQuery - 1, &count);
    if (wrote < 0)
        return wrote;
    count = 0;
    const ViStatus read = viRead(instr, reply, VI_FIND_BUFLEN, &count);
    reply[count < VI_FIND_BUFLEN ? count : VI_FIND_BUFLEN] = '\0';
    if (read < 0 || read == VI_SUCCESS_MAX_CNT)
        viClear(instr);
    return read < 0 ? read : VI_SUCCESS;
}

bool acceptCrateModule(ViSession instr, const char *name, InstrRecord &r)
{
    ViInt16 slot = -1;
    if (viGetAttribute(instr, VI_ATTR_SLOT, &slot) != VI_SUCCESS || static_cast<ViUInt16>(slot) > kMaxSlot)
        return false;
    ViUInt16 manufacturer = 0;
    if (viGetAttribute(instr, VI_ATTR_MANF_ID, &manufacturer) != VI_SUCCESS || manufacturer != kMakerManufacturerId)
        return false;
    r.Slot = static_cast<ViUInt16>(slot);
    si::copyField(r.Address, sizeof r.Address, name);
    ViInt16 crateLA = 0, la = 0;
    ViUInt16 model = 0;
    viGetAttribute(instr, VI_ATTR_MAINFRAME_LA, &crateLA);
    viGetAttribute(instr, VI_ATTR_VXI_LA, &la);
    viGetAttribute(instr, VI_ATTR_MODEL_CODE, &model);
    r.CrateLA = static_cast<ViUInt16>(crateLA);
    r.LA = static_cast<ViUInt16>(la);
    r.Model = model & 0x0FFF;
    describeCrateModule(r);
    return true;
}

bool acceptCarrierBox(ViSession instr, const char *name, ViUInt16 intfType, InstrRecord &r)
{
    if (viLock(instr, VI_EXCLUSIVE_LOCK, kLockTimeoutMs, VI_NULL, VI_NULL) < 0)
        return false;
    si::copyField(r.Address, sizeof r.Address, name);
    ViChar reply[VI_FIND_BUFLEN + 1] = {};
    const ViStatus queried = queryIdentification(instr, reply);
    viUnlock(instr);
    if (queried < 0)
        return false;
    stripLineEnd(reply);
    if (!parseIdentification(reply, r))
        return false;
    if (intfType == VI_INTF_TCPIP) {
        ViChar ip[VI_FIND_BUFLEN + 1] = {};
        if (viGetAttribute(instr, VI_ATTR_TCPIP_ADDR, ip) != VI_SUCCESS)
            ip[0] = '\0';
        ip[VI_FIND_BUFLEN] = '\0';
        si::formatField(r.Description, sizeof r.Description, "Kvadron, LXI (%s, №:%s)", ip, r.Serial);
    } else {
        si::formatField(r.Description, sizeof r.Description, "Kvadron, USB (№:%s)", r.Serial);
    }
    r.Model = kCarrierBoxModel;
    r.LA = 255;
    r.Slot = 255;
    return true;
}

// Fills r from the open resource; false when the resource is not listed.
bool examine(ViSession instr, const char *name, InstrRecord &r)
{
    ViUInt16 intfType = 0;
    if (viGetAttribute(instr, VI_ATTR_INTF_TYPE, &intfType) != VI_SUCCESS)
        return false;
    r.IntfType = intfType;
    switch (intfType) {
    case VI_INTF_VXI:
    case VI_INTF_GPIB_VXI: return acceptCrateModule(instr, name, r);
    case VI_INTF_TCPIP:
    case VI_INTF_USB: return acceptCarrierBox(instr, name, intfType, r);
    default: return false;
    }
}

} // namespace

int FindMezzanines(InstrRecord *record)
{
    // Mezzanines are appended right behind their carrier, which must be the
    // last record of the work list.
    if (!record || !workList || workCount < 1 || record != &workList[workCount - 1])
        return 0;
    if (!p_korbus_m_type_q && loadLibs(KORBUS_CRATE_MODEL_CODE) != 0)
        return 0;
    ViSession carrier = 0;
    if (p_korbus_init(record->Address, VI_TRUE, VI_TRUE, &carrier) < 0)
        return 0;
    int added = 0;
    for (ViInt16 position = 1; position <= 4; ++position) {
        ViInt16 present = 0, type = 0;
        if (p_korbus_m_type_q(carrier, position, &present, &type) < 0)
            break;
        if (!present)
            continue;
        if (workCount + added >= MAX_INSTRUMENTS)
            break;
        InstrRecord &m = workList[workCount + added];
        m = *record;
        m.Meznum = static_cast<ViUInt16>(position);
        m.Model = static_cast<ViUInt16>(type);
        si::formatField(m.Description, sizeof m.Description, "%s мезонин N %d модель 0x%x", record->Description,
                        int{position}, unsigned{m.Model});
        ++added;
    }
    p_korbus_close(carrier);
    return added;
}

int FindVISAinstruments()
{
    ViSession rm = 0;
    ViStatus st = viOpenDefaultRM(&rm);
    if (st < 0)
        return st;
    ViFindList list = 0;
    ViUInt32 count = 0;
    ViChar name[VI_FIND_BUFLEN + 1] = {};
    st = viFindRsrc(rm, "?*INSTR", &list, &count, name);
    if (st >= 0 && count == 0)
        st = VI_ERROR_RSRC_NFOUND;
    if (st < 0) {
        if (list)
            viClose(list);
        viClose(rm);
        return st;
    }

    InstrRecord *work = new (std::nothrow) InstrRecord[MAX_INSTRUMENTS]();
    if (!work) {
        viClose(list);
        viClose(rm);
        return VI_ERROR_ALLOC;
    }
    workList = work;
    workCount = 0;

    ViStatus failure = VI_SUCCESS;
    for (ViUInt32 i = 0; i < count && workCount < MAX_INSTRUMENTS; ++i) {
        name[VI_FIND_BUFLEN] = '\0';
        ViSession instr = 0;
        // A warning (a device not answering yet, say) still opens the session.
        if (viOpen(rm, name, VI_NO_LOCK, 0, &instr) >= VI_SUCCESS) {
            InstrRecord candidate{};
            if (examine(instr, name, candidate)) {
                work[workCount++] = candidate;
                workCount += FindMezzanines(&work[workCount - 1]);
            }
            viClose(instr);
        }
        // A library that promised more than it can hand out ends the list
        // there; what was found so far is kept.
        if (i + 1 < count) {
            const ViStatus stepped = viFindNext(list, name);
            if (stepped < 0) {
                failure = stepped;
                break;
            }
        }
    }

    int placed = 0;
    const bool anyFound = std::any_of(work, work + workCount, [](const InstrRecord &r) { return r.Slot != 0; });
    if (failure == VI_SUCCESS || anyFound) {
        std::memset(Instruments, 0, sizeof Instruments);
        for (int k = 0; k < workCount && placed < MAX_INSTRUMENTS; ++k) {
            if (work[k].Slot == 0)
                continue;
            Instruments[placed] = work[k];
            Instruments[placed].Session = 0;
            ++placed;
        }
    }
    workList = nullptr;
    workCount = 0;
    delete[] work;
    viClose(list);
    viClose(rm);
    return failure == VI_SUCCESS || placed > 0 ? placed : failure;
}
