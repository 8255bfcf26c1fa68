// VISA resource names in canonical form, so that every spelling of one
// address finds the same instrument: "GPIB::22" and "gpib0::22::instr" are
// GPIB0::22::INSTR ("GPIB0::22::0::INSTR" is secondary address 0 of that
// device, another resource); "VXI::8::INSTR" is VXI0::8::INSTR; a USB name
// with or without its interface number 0 is the same device. Letter case of
// the keywords never matters.
//
// The grammar of VISA: GPIB[n]::primary[::secondary][::INSTR],
// GPIB[n]::INTFC, GPIB[n]::SERVANT, VXI[n]::la[::INSTR], VXI[n]::MEMACC,
// VXI[n][::la]::BACKPLANE, VXI[n]::SERVANT, the same for GPIB-VXI,
// PXI[bus]::device[::function][::INSTR], PXI[n]::bus-device[.function][::INSTR],
// PXI[n]::CHASSISc::SLOTs[::FUNCf][::INSTR], PXI[n]::MEMACC,
// PXI[n]::chassis::BACKPLANE,
// USB[n]::maker::model::serial[::interface][::INSTR] and ...::RAW,
// TCPIP[n]::host[::device][::INSTR] (host an IPv4 address, a name, or an IPv6
// address in brackets), TCPIP[n]::host::port::SOCKET, TCPIP[n]::SERVANT,
// ASRL[n][::INSTR].
#pragma once

#include "interfaces/visa.h"

#include <optional>
#include <string>
#include <vector>

namespace tv::visa {

struct ResourceName {
    ViUInt16 interfaceType = 0;
    ViUInt16 board = 0;
    std::string resourceClass; // "INSTR", "INTFC", ...
    // The address in canonical spelling, without interface and class:
    // GPIB {primary[, secondary]}, VXI {la}, USB {maker, model, serial[, interface]},
    // TCPIP {host, device} or {host, port}.
    std::vector<std::string> address;

    // Empty when text is not a resource name this library can parse.
    static std::optional<ResourceName> parse(const std::string &text);

    // "GPIB0::22::INSTR", "USB0::0x0C5A::0x1004::KB2001::INSTR".
    std::string canonical() const;
    // What two names of one resource share: the canonical form in lower case.
    std::string key() const;
};

// The board-less interface word VISA uses in resource names ("GPIB-VXI").
const char *interfaceWord(ViUInt16 interfaceType);

// An alias a VISA configuration could give a resource: a single word, no
// resource name of the grammar and not the beginning of one ("GPIB0").
bool isAlias(const std::string &text);

} // namespace tv::visa
