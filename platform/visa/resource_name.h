// VISA resource names in canonical form, so that every spelling of one
// address finds the same instrument: "GPIB::22", "gpib0::22::instr" and
// "GPIB0::22::0::INSTR" are GPIB0::22::INSTR; "VXI::8::INSTR" is
// VXI0::8::INSTR; a USB name with or without its interface number 0 is the
// same device. Letter case never matters.
//
// Offered: GPIB[n]::primary[::secondary][::INSTR], GPIB[n]::INTFC,
// VXI[n]::la[::INSTR], VXI[n]::MEMACC, VXI[n][::la]::BACKPLANE,
// GPIB-VXI[n]::la[::INSTR], USB[n]::maker::model::serial[::interface][::INSTR],
// TCPIP[n]::host[::device][::INSTR], TCPIP[n]::host::port::SOCKET,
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

} // namespace tv::visa
