// One automatic verification run, as one operation of the run-time.
#pragma once

#include "platform/ui/ui.h"

namespace verify {

// While it lives, only the stop button (the start button, relabelled)
// reaches the program; its end gives the button back and clears the stop.
class VerificationRun {
public:
    VerificationRun();
    ~VerificationRun();
    VerificationRun(const VerificationRun &) = delete;
    VerificationRun &operator=(const VerificationRun &) = delete;

    // Lets the stop button in, then tells whether the operator or a signal
    // asked for the end.
    bool stopAsked();

private:
    // Declared first, so that a run is under way for the whole busy scope.
    struct UnderWay {
        UnderWay();
        ~UnderWay();
        UnderWay(const UnderWay &) = delete;
        UnderWay &operator=(const UnderWay &) = delete;
    };
    UnderWay underWay_;
    ui::BusyScope busy_;
};

// Whether an automatic run is under way (its event passes let the page's
// other callbacks run in the middle of it).
bool runInProgress();

// "Да, для всех" to "Не норма" during an automatic series: it goes on
// without asking again until the series ends. Each series starts asking
// again.
void goOnThroughFaultsOfSeries();
bool faultsAnsweredForSeries();
void faultQuestionsResume();

} // namespace verify
