// The module's serial number: what makes two jobs the same item. Its own
// memory keeps none, so it is given: on the command line (--serial), else
// asked in the window at the module's opening, with the last one given for
// that VISA address offered. A headless run given none is recorded without
// one, said in the transcript, and is never a drift baseline.
#pragma once

#include <string>

#include "panel/si/si.h"

// From the command line; empty: not given.
void serialGiven(const std::string &serial);
// Whether the operator may be asked (the window), or not (a headless run).
void askForSerial(bool ask);

// The serial of the module just opened: its own, the given one, or the
// operator's answer; empty when there is none.
std::string serialOf(const InstrRecord &record);

void registerItemCallbacks();
