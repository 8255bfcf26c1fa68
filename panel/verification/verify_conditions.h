// The room's conditions the report gives, asked of the operator.
#pragma once

namespace verify {

// Asks the operator once per job, before its first series, for the name and
// the room's conditions the report gives; only where the lab keeps a settings
// file.
void askWorkConditions();
void registerConditionsCallbacks();
void resetConditionsDialog();

} // namespace verify
