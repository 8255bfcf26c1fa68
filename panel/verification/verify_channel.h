// The channel set-up that the verification page and the automatic run share;
// it sits below both and calls neither.
#pragma once

#include <string>

#include "panel/shell_state/shell_state.h"

namespace verify {

// Status line of the main panel.
void showStatus(const std::string &text, StatusKind kind = StatusKind::Warning);

// The quantity chosen on the page: 1 voltage, 0 current.
int pageMode();
void setVisible(int control, bool visible);
// The page laid out for its quantity: its table and unit, the manual
// controls, the entries at their defaults, the protocol heading due again.
void showMode();

// Puts a channel into the mode with the set value and the full-scale limit of
// the set value's sign; the driver's status.
int configureChannel(ViSession vi, int voltageMode, int channel, double setValue);

} // namespace verify
