// Puts itself between VISA and the simulated bench so a test can make one
// chosen register write of the EEPROM write fail, as a bus error would.
#pragma once

namespace calibtest {

// Installs the wrapper in front of the bench; every open session is closed.
void installFailingVisa();
void removeFailingVisa();
// From now on, the n-th write (1-based) to the control or serial register fails.
void failEepromWriteAt(int n);
// Control and serial register writes counted since the failure was armed.
int eepromWritesSeen();

} // namespace calibtest
