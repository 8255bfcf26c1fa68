// Entry to the Qt face of the UI run-time.
//
// The program's entry creates one Application before it loads panels or
// after (panels that already exist are picked up):
//
//   int argc = 1; char *argv[] = {name, nullptr};
//   if (ui::qt::Application::displayAvailable()) {           // window
//       ui::qt::Application app(argc, argv, ui::qt::Application::Mode::Window);
//       app.install();                        // frontend + picture renderer
//       ... run the program ...
//   } else {                                                 // headless
//       ui::qt::Application app(argc, argv, ui::qt::Application::Mode::Offscreen);
//       ui::ScriptedOperator op(script);
//       ui::setFrontend(&op);
//       ui::setPictureRenderer(&app.renderer()); // pictures without a display
//       ... run the program ...
//   }
//
// Window mode shows every displayed panel as a window, answers pop-ups in Qt
// dialogs and waits for input on the Qt event loop. Offscreen mode uses Qt's
// offscreen platform and never shows a window; the widgets exist only to be
// drawn into pictures. An existing QApplication (tests) is used as it is.
// Once a termination signal is watched (platform/core/termination.h), the
// signal wakes the window's event loop and closes its open dialogs.
#pragma once

#include "platform/ui/frontend.h"

#include <memory>
#include <string>

class QApplication;
class QTranslator;

namespace ui::qt {

class Projection;
class TerminationWatch;
class WindowFrontend;
class WidgetPictureRenderer;

class Application {
public:
    enum class Mode { Window, Offscreen };

    // Whether a window can be shown here (a display, or a platform named in
    // QT_QPA_PLATFORM other than offscreen/minimal).
    static bool displayAvailable();

    // argc and argv must outlive the Application, as Qt requires.
    Application(int &argc, char **argv, Mode mode);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    Mode mode() const { return mode_; }
    Frontend &frontend();
    PictureRenderer &renderer();
    Projection &projection();

    // Puts this window's frontend and renderer in force (ui::setFrontend,
    // ui::setPictureRenderer); the destructor takes out whatever of them is
    // still in force.
    void install();

private:
    Mode mode_;
    std::unique_ptr<QApplication> ownApp_;
    std::string runtimeFolder_; // made for a headless run that had none; removed at the end
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<Projection> projection_;
    std::unique_ptr<WindowFrontend> frontend_;
    std::unique_ptr<WidgetPictureRenderer> renderer_;
    std::unique_ptr<TerminationWatch> terminationWatch_;
};

} // namespace ui::qt
