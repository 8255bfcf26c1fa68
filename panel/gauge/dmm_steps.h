// Running a sequence of multimeter driver calls whose statuses the layer
// examines. Private to the multimeter layer.
#pragma once

#include <functional>
#include <initializer_list>

#include "interfaces/visa.h"

struct DmmStep {
    const char *label; // shown up to its first "(" before the driver's text
    std::function<ViStatus()> call;
};

// Makes the calls in order; each status goes to dmmStatus and reportDmmError,
// and an error stops the sequence. Returns the status of the last call made.
ViStatus runDmmSteps(std::initializer_list<DmmStep> steps);
