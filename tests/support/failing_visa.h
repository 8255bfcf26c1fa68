// Puts itself between VISA and the simulated bench so a test can make chosen
// register writes of the source module fail, as a bus error would.
#pragma once

#include <string>

#include "platform/ui/script.h"

namespace testsupport {

// Installs the wrapper in front of the bench; every open session is closed.
void installFailingVisa();
void removeFailingVisa();
// From now on, the n-th write (1-based) to the control or serial register fails.
void failEepromWriteAt(int n);
// Control and serial register writes counted since the failure was armed.
int eepromWritesSeen();
// From now on every write to the output relays fails, so no output switches.
void failOutputSwitching();
// From now on every reset of the module (a control register write with the
// reset bit) fails.
void failResets();

// A scripted operator that arms failEepromWriteAt(failAt) the moment it
// confirms a flash write ("Записать данные в флэш-ППЗУ?"); 0 arms nothing.
class FlashFailingOperator : public ui::ScriptedOperator {
public:
    FlashFailingOperator(const std::string &text, int failAt) : ScriptedOperator(text), failAt_(failAt) {}
    int confirmPopup(const std::string &title, const std::string &message) override;

private:
    int failAt_;
};

} // namespace testsupport
