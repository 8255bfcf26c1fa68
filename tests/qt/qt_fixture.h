// A fresh model with the window projected onto it, and ways to reach the
// widgets that show a control.
#pragma once

#include "platform/ui/model.h"
#include "platform/ui/qt/application.h"
#include "platform/ui/qt/panel_view.h"
#include "platform/ui/qt/projection.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui::qt::test {

struct SeenEvent {
    int panel, control, event;
};

class QtWindowTest : public ::testing::Test {
protected:
    static inline std::vector<SeenEvent> seen;

    static int record(int panel, int control, int event, void *, int, int)
    {
        seen.push_back({panel, control, event});
        return 0;
    }

    void SetUp() override
    {
        Model::instance().clear();
        seen.clear();
        registerCallback("record", record);
    }
    void TearDown() override
    {
        app.reset();
        Model::instance().clear();
    }

    // The window over whatever the model holds now; panels made later are
    // picked up as they come.
    void openWindow(Application::Mode mode = Application::Mode::Window)
    {
        static int argc = 1;
        static char name[] = "ui_qt_tests";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<Application>(argc, argv, mode);
        app->install();
    }

    // The widget showing a control: the one on the panel's surface named by
    // the control's constant.
    template <typename W = QWidget> W *widgetOf(int panel, const std::string &constant)
    {
        PanelView *view = app->projection().view(panel);
        if (!view || !view->canvas())
            return nullptr;
        return view->canvas()->findChild<W *>(QString::fromStdString(constant), Qt::FindDirectChildrenOnly);
    }

    bool sawEvent(int panel, int control, int event) const
    {
        for (const SeenEvent &e : seen)
            if (e.panel == panel && e.control == control && e.event == event)
                return true;
        return false;
    }

    std::unique_ptr<Application> app;
};

} // namespace ui::qt::test
