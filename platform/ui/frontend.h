// The one operator interface of the UI run-time: where the program waits for
// input and where pop-ups are answered. The Qt window and the scripted
// operator each implement it; exactly one is in force at a time.
#pragma once

#include "platform/ui/ui.h"

#include <stdexcept>
#include <string>

namespace ui {

class Frontend {
public:
    virtual ~Frontend() = default;
    // Blocks without using the processor until operator input is queued in the
    // model or the timeout (seconds; < 0 = none) passes. True when input is queued.
    virtual bool waitForInput(double timeoutSeconds) = 0;
    // Takes in whatever input the operator has already given; never blocks.
    virtual void pumpInput() = 0;

    // Pop-ups. Results as the ui.h functions of the same names return them.
    virtual int messagePopup(const std::string &title, const std::string &message) = 0;
    virtual int confirmPopup(const std::string &title, const std::string &message) = 0;
    virtual int yesNoPopup(const std::string &title, const std::string &message) = 0;
    virtual int fileSelectPopup(const FileSelectOptions &options, std::string *path) = 0;
    // An operator that offers no third answer asks the plain yes/no question.
    virtual int yesNoAllPopup(const std::string &title, const std::string &message, const std::string & /*allLabel*/)
    {
        return yesNoPopup(title, message);
    }

    // The program is at work inside a callback and waits; secondsLeft is the
    // real time the wait has left (0 on a virtual clock). A window brings the
    // screen up to date here without taking operator input.
    virtual void whileBusy(double /*secondsLeft*/) {}

    // The outermost long operation is about to end: input the operator gave
    // meanwhile, which the window system still holds, is taken in now, while
    // what the operation refused is still refused.
    virtual void takeInputGivenMeanwhile() {}

    virtual void setWaitCursor(bool /*on*/) {}
    // QuitUserInterface was called.
    virtual void quit(int /*code*/) {}
};

// Work posted from other threads (PostCall) waits: a window's event loop
// stops waiting for input then. The descriptor is readable meanwhile, for
// the loop to sleep on (-1 when it could not be made); drained once woken.
bool workPosted();
int postedWorkNotifier();
void drainPostedWorkNotifier();

// nullptr = no operator. The caller keeps ownership. Setting another operator
// starts a new run: the quit of the last run and its unhandled input are dropped.
void setFrontend(Frontend *frontend);
Frontend *frontend();

// Draws a panel as the window shows it, into a PNG file.
class PictureRenderer {
public:
    virtual ~PictureRenderer() = default;
    // True on success; otherwise *error says why.
    virtual bool renderPanel(int panel, const std::string &pngPath, std::string *error) = 0;
};

// nullptr = none: SavePanelPicture then fails with an error.
void setPictureRenderer(PictureRenderer *renderer);
PictureRenderer *pictureRenderer();

// Thrown when the program asks the operator something (a pop-up, or waits for
// input with no timeout) and no front end is set: nobody can answer, and
// guessing an answer would act behind the operator's back.
class NoOperator : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ui
