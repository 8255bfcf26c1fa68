// The five multimeter families as one table: each family's session, how it
// reads, how it takes a fixed range and sets up a function, and which of its
// statuses the layer examines. When several sessions are open, an operation
// goes to the first open family in that operation's own order. Private to the
// multimeter layer.
#pragma once

#include "interfaces/visa.h"
#include "panel/gauge/gauge.h"

// Function code of one quantity in each driver's own numbering.
struct DmmQuantity {
    ViInt16 hpe1412;
    ViInt16 hp3458a;
    ViInt16 voltra;
    ViInt16 mvoltrix;
    // The voltrix reads the function configMultimeter set last; only the
    // label of its call differs.
    const char *voltrixLabel;
};

extern const DmmQuantity dmmCurrent, dmmVoltage, dmmResistance;

struct DmmFamily {
    ViSession MultimeterState::*session;
    // Statuses each family's calls leave: examined ones go through
    // runDmmSteps, the others leave dmmStatus as it was and return it.
    ViStatus (*read)(const DmmQuantity &quantity, double *reading);
    ViStatus (*voltageRange)(double range);
    ViStatus (*resistanceRange)(double range);
    // Puts the meter on one function with its settings; no status examined.
    void (*configure)(ViInt16 function);
    // The driver's entry point that explains its statuses, once bound.
    decltype(&hpe1412_error_message) *errorMessage;
};

enum class DmmOperation { read, voltageRange, resistanceRange, configure, errorMessage };

// The family that carries out an operation: the first in the operation's
// order with an open session; null when none of them is open.
const DmmFamily *dmmFamilyFor(DmmOperation operation);
