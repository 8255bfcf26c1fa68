// What passes between the program and the operator: pop-ups, the wait
// cursor, the events the program waits for and takes, the end of the run.
#include "platform/ui/ui_internal.h"

#include "platform/core/clock.h"
#include "platform/core/termination.h"
#include "platform/ui/posted_work.h"

#include <iostream>
#include <string>

namespace ui {

using namespace detail;

// After a signal asked the program to end nobody may be there to answer, and
// the end must not wait for anyone: a message goes to standard error, every
// question is answered no, a file selection chooses none.
namespace {
bool ending() { return tv::terminationSignal() != 0 || model().operatorGone(); }
} // namespace

int MessagePopup(const std::string &title, const std::string &message)
{
    if (ending()) {
        std::cerr << title << ": " << message << std::endl;
        return 0;
    }
    return operatorFor("message \"" + title + "\": \"" + message + "\"").messagePopup(title, message);
}

int ConfirmPopup(const std::string &title, const std::string &message)
{
    if (ending())
        return 0;
    return operatorFor("confirmation \"" + title + "\": \"" + message + "\"").confirmPopup(title, message);
}

int YesNoPopup(const std::string &title, const std::string &message)
{
    if (ending())
        return 0;
    return operatorFor("question \"" + title + "\": \"" + message + "\"").yesNoPopup(title, message);
}

int YesNoAllPopup(const std::string &title, const std::string &message, const std::string &allLabel)
{
    if (ending())
        return VAL_ANSWER_NO;
    return operatorFor("question \"" + title + "\": \"" + message + "\"").yesNoAllPopup(title, message, allLabel);
}

int FileSelectPopup(const FileSelectOptions &options, std::string *path)
{
    if (!path)
        return setError(UIE_BAD_TYPE, "FileSelectPopup: no place for the path");
    if (ending())
        return VAL_NO_FILE_SELECTED;
    return operatorFor("file selection \"" + options.title + "\"").fileSelectPopup(options, path);
}

void SetWaitCursor(int on)
{
    model().setWaitCursor(on != 0);
    if (Frontend *f = frontend())
        f->setWaitCursor(on != 0);
}

int GetWaitCursorState() { return model().waitCursor() ? 1 : 0; }

int ProcessSystemEvents()
{
    if (Frontend *f = frontend())
        f->pumpInput();
    runPostedWork();
    model().dispatchPending();
    return 0;
}

int ProcessNextEvent()
{
    if (Frontend *f = frontend())
        f->pumpInput();
    const bool ran = runPostedWork();
    return model().dispatchNext() || ran ? 1 : 0;
}

int ProcessPostedCalls() { return runPostedWork() ? 1 : 0; }

int WaitForEvent(double timeoutSeconds)
{
    if (model().quitRequested() || ending())
        return 0;
    if (model().hasPendingInput() || workPosted())
        return 1;
    if (Frontend *f = frontend())
        return f->waitForInput(timeoutSeconds) || model().hasPendingInput() || workPosted() ? 1 : 0;
    if (timeoutSeconds >= 0.0) {
        tv::currentClock().delay(timeoutSeconds);
        return 0;
    }
    throw NoOperator("the program waits for the operator but there is no operator interface");
}

int QuitUserInterface(int code)
{
    model().setQuit(true);
    if (Frontend *f = frontend())
        f->quit(code);
    return 0;
}

} // namespace ui
