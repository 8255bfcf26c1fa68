// The window during an operation: what the operation does not allow is shown
// dimmed, a click on it is refused and the status line says why, and all of
// it comes back when the operation ends.
#include "qt_fixture.h"

#include "program_panels.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace ui::qt::test {
namespace {

class BusyWindowTest : public QtWindowTest {
protected:
    void SetUp() override
    {
        QtWindowTest::SetUp();
        std::string error;
        ASSERT_EQ(program::registerNullCallbacks(&error), 0) << error;
        ASSERT_EQ(program::loadProgramPanels(&p), 0) << lastErrorText();
        Model &m = Model::instance();
        for (const char *name : {"FALSH", "CALIBR_AUTO"})
            SetCtrlAttribute(p.cp, m.findControl(p.cp, name), ATTR_CALLBACK_NAME, "record");
        SetCtrlAttribute(p.pp, m.findControl(p.pp, "SET"), ATTR_CALLBACK_NAME, "record");
        SetCtrlAttribute(p.cp, m.findControl(p.cp, "DECORATION"), ATTR_ZPLANE_POSITION, 100);
        SetStatusLine(p.mp, m.findControl(p.mp, "MSG"));
        SetExitControl(p.mp, m.findControl(p.mp, "EXIT"));
        int bar = 0;
        const int exitItem = m.findMenuItem("MNU_EXIT", &bar);
        SetExitMenuItem(bar, exitItem);
        DisplayPanel(p.mp);
        openWindow();
    }

    QAction *menuAction(const QString &text)
    {
        auto *bar = app->projection().pictureWidget(p.mp)->findChild<QMenuBar *>();
        for (QAction *top : bar->actions()) {
            if (top->text().remove('&') == text)
                return top;
            if (top->menu())
                for (QAction *item : top->menu()->actions())
                    if (item->text().remove('&') == text)
                        return item;
        }
        return nullptr;
    }
    std::string statusLine() { return widgetOf<QLineEdit>(p.mp, "MSG")->text().toStdString(); }

    program::ProgramPanels p;
};

TEST_F(BusyWindowTest, WhatTheOperationDoesNotAllowIsDimmedAndAClickOnItIsRefusedAndTold)
{
    auto *flash = widgetOf<QPushButton>(p.cp, "FALSH");
    auto *calibrate = widgetOf<QPushButton>(p.cp, "CALIBR_AUTO");
    auto *channel = widgetOf<QCheckBox>(p.cp, "C_1");
    auto *tabs = widgetOf<QTabWidget>(p.mp, "CANVAS");
    auto *table = widgetOf<QTableView>(p.cp, "TABLE");
    auto *exitButton = widgetOf<QPushButton>(p.mp, "EXIT");
    ASSERT_TRUE(flash && calibrate && channel && tabs && table && exitButton);
    QAction *otherItem = menuAction(QStringLiteral("Выбор ТАРВО"));
    QAction *exitEntry = menuAction(QStringLiteral("Выход"));
    ASSERT_TRUE(otherItem && exitEntry);
    ASSERT_TRUE(flash->isEnabled() && otherItem->isEnabled() && tabs->tabBar()->isTabEnabled(1));

    {
        BusyScope busy("автоматическая калибровка");
        busy.allow(p.cp, Model::instance().findControl(p.cp, "CALIBR_AUTO"));
        EXPECT_FALSE(flash->isEnabled());
        EXPECT_FALSE(channel->isEnabled());
        EXPECT_FALSE(otherItem->isEnabled());
        EXPECT_FALSE(tabs->tabBar()->isTabEnabled(1)) << "the other sheet cannot be chosen";
        EXPECT_TRUE(tabs->tabBar()->isTabEnabled(0));
        EXPECT_TRUE(calibrate->isEnabled()) << "the operation's own control stays live";
        EXPECT_TRUE(exitButton->isEnabled() && exitEntry->isEnabled()) << "the way out stays live";
        EXPECT_TRUE(table->isEnabled()) << "what is there to be read stays readable";

        QTest::mouseClick(flash, Qt::LeftButton);
        EXPECT_EQ(statusLine(), "«Запись в Flash»: недоступно, пока идёт автоматическая калибровка.");
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        EXPECT_EQ(statusLine(), "«Поверка»: недоступно, пока идёт автоматическая калибровка.");
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_FALSE(Model::instance().hasPendingInput()) << "nothing refused reaches the program";

        QTest::mouseClick(calibrate, Qt::LeftButton);
        ProcessSystemEvents();
        EXPECT_TRUE(sawEvent(p.cp, Model::instance().findControl(p.cp, "CALIBR_AUTO"), EVENT_COMMIT));
    }
    EXPECT_TRUE(flash->isEnabled());
    EXPECT_TRUE(channel->isEnabled());
    EXPECT_TRUE(otherItem->isEnabled());
    EXPECT_TRUE(tabs->tabBar()->isTabEnabled(1));
    QTest::mouseClick(flash, Qt::LeftButton);
    ProcessSystemEvents();
    EXPECT_TRUE(sawEvent(p.cp, Model::instance().findControl(p.cp, "FALSH"), EVENT_COMMIT));
}

TEST_F(BusyWindowTest, AClickOnADimmedMenuItemIsTold)
{
    BusyScope busy("запись во флэш", BusyEnd::Always);
    auto *bar = app->projection().pictureWidget(p.mp)->findChild<QMenuBar *>();
    QMenu *tools = nullptr;
    for (QAction *top : bar->actions())
        if (top->menu() && top->menu()->actions().contains(menuAction(QStringLiteral("Выбор ТАРВО"))))
            tools = top->menu();
    ASSERT_NE(tools, nullptr);
    tools->popup(QPoint(0, 0));
    QAction *item = menuAction(QStringLiteral("Выбор ТАРВО"));
    QTest::mouseClick(tools, Qt::LeftButton, {}, tools->actionGeometry(item).center());
    EXPECT_EQ(statusLine(), "«Выбор ТАРВО»: недоступно, пока идёт запись во флэш.");
    tools->hide();
    EXPECT_FALSE(Model::instance().hasPendingInput());
}

} // namespace
} // namespace ui::qt::test
