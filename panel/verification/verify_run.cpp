#include "panel/verification/verify_run.h"

#include <string>

#include "panel/resources/p_tarvo.h"
#include "panel/shell_state/shell_state.h"
#include "panel/verification/verification.h"

namespace {

const char kOperation[] = "автоматическая поверка";
bool goOnThroughFaults = false;

void setButton(const char *label, const char *callback)
{
    ui::SetCtrlAttribute(hPP, PP_SET, ui::ATTR_LABEL_TEXT, label);
    ui::SetCtrlAttribute(hPP, PP_SET, ui::ATTR_CALLBACK_NAME, callback);
}

} // namespace

namespace verify {

VerificationRun::UnderWay::UnderWay() { verificationState.runUnderWay = true; }

VerificationRun::UnderWay::~UnderWay() { verificationState.runUnderWay = false; }

VerificationRun::VerificationRun() : busy_(kOperation)
{
    busy_.allow(hPP, PP_SET);
    setButton("Остановить", "setStop");
}

// Automatic mode may have been switched off while the run went on; the
// button then must not promise another run.
VerificationRun::~VerificationRun()
{
    setButton(auto_pov ? "Старт" : "Установить", "setP");
    stop_pov = 0;
    faultQuestionsResume();
}

bool VerificationRun::stopAsked()
{
    ui::ProcessSystemEvents();
    return stop_pov || ui::StopRequested();
}

bool runInProgress() { return verificationState.runUnderWay; }

void goOnThroughFaultsOfSeries() { goOnThroughFaults = true; }

bool faultsAnsweredForSeries() { return goOnThroughFaults; }

void faultQuestionsResume() { goOnThroughFaults = false; }

} // namespace verify
