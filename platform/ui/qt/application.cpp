#include "platform/ui/qt/application.h"

#include "platform/core/environment.h"

#include "platform/ui/qt/picture_renderer.h"
#include "platform/ui/qt/projection.h"
#include "platform/ui/qt/termination_watch.h"
#include "platform/ui/qt/window_frontend.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ui::qt {

namespace {

// One look everywhere, whatever the desktop's theme: the panels are laid out
// in pixels and the pictures should match the window.
void setLook(QApplication &app)
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(QApplication::style()->standardPalette());
    // The panels' pixel geometry was laid out for a narrow sans face with a
    // 16-pixel line; a wide fallback face gets a smaller size instead.
    QFont font;
    font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(12);
    if (QFontInfo(font).family().startsWith(QStringLiteral("DejaVu")))
        font.setPixelSize(11);
    QApplication::setFont(font);
    app.setQuitOnLastWindowClosed(false);
}

} // namespace

bool Application::displayAvailable()
{
    if (tv::environmentSet("QT_QPA_PLATFORM")) {
        const std::string platform = *tv::environment("QT_QPA_PLATFORM");
        return !platform.starts_with("offscreen") && !platform.starts_with("minimal");
    }
    return tv::environmentSet("DISPLAY") || tv::environmentSet("WAYLAND_DISPLAY");
}

Application::Application(int &argc, char **argv, Mode mode) : mode_(mode)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        if (mode == Mode::Offscreen) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // Without a runtime folder Qt warns on the terminal; a headless run
            // (a service, a CI job) often has none, so it gets a private one.
            char pattern[] = "/tmp/tarvo-runtime-XXXXXX";
            if (!tv::environmentSet("XDG_RUNTIME_DIR") && ::mkdtemp(pattern)) {
                runtimeFolder_ = pattern;
                ::setenv("XDG_RUNTIME_DIR", pattern, 1);
            }
        }
        ownApp_ = std::make_unique<QApplication>(argc, argv);
        app = ownApp_.get();
        // Standard dialogs (the file chooser, the buttons of a question) in
        // the desktop's language; where Qt has no words for it (C, English),
        // in Russian, the panel's own language, so no dialog mixes the two.
        translator_ = std::make_unique<QTranslator>();
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (translator_->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
            translator_->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator_.get());
    }
    setLook(*app);
    projection_ = std::make_unique<Projection>(mode == Mode::Window);
    frontend_ = std::make_unique<WindowFrontend>(*projection_);
    renderer_ = std::make_unique<WidgetPictureRenderer>(*projection_);
    terminationWatch_ = std::make_unique<TerminationWatch>();
}

Application::~Application()
{
    if (ui::frontend() == frontend_.get())
        ui::setFrontend(nullptr);
    if (ui::pictureRenderer() == renderer_.get())
        ui::setPictureRenderer(nullptr);
    terminationWatch_.reset();
    renderer_.reset();
    frontend_.reset();
    projection_.reset();
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
    ownApp_.reset();
    if (!runtimeFolder_.empty()) {
        ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(runtimeFolder_, ignored);
    }
}

Frontend &Application::frontend() { return *frontend_; }

PictureRenderer &Application::renderer() { return *renderer_; }

Projection &Application::projection() { return *projection_; }

void Application::install()
{
    ui::setFrontend(frontend_.get());
    ui::setPictureRenderer(renderer_.get());
}

} // namespace ui::qt
