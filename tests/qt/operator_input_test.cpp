// What the operator does on the widgets reaches the model as operator input,
// and the program's callbacks run from it at the next ProcessSystemEvents.
#include "qt_fixture.h"

#include "program_panels.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace ui::qt::test {
namespace {

class OperatorInputTest : public QtWindowTest {
protected:
    // A panel built in code, as the program builds its notice and dialog.
    int buildPanel()
    {
        const int panel = NewPanel(0, "TP", "Проба", 100, 100, 300, 420);
        go = NewCtrl(panel, CTRL_COMMAND_BUTTON, "GO", "__Пуск", 10, 10, 26, 90);
        dimmed = NewCtrl(panel, CTRL_COMMAND_BUTTON, "DIMMED", "Нет", 10, 110, 26, 90);
        check = NewCtrl(panel, CTRL_CHECK_BOX, "CHECK", "Все", 50, 10, 18, 90);
        ring = NewCtrl(panel, CTRL_RING, "RING", "Диапазон", 90, 10, 22, 120);
        list = NewCtrl(panel, CTRL_LIST_BOX, "LIST", "", 130, 10, 100, 200);
        for (int c : {go, dimmed, check, ring, list})
            SetCtrlAttribute(panel, c, ATTR_CALLBACK_NAME, "record");
        SetCtrlAttribute(panel, dimmed, ATTR_DIMMED, 1);
        for (const char *item : {"I ±10 мА", "U ±3 В", "U ±(3 ... 10) В"})
            InsertListItem(panel, ring, -1, item, 0);
        for (int i = 0; i < 3; ++i)
            InsertListItem(panel, list, -1, "прибор " + std::to_string(i + 1), 10 + i);
        DisplayPanel(panel);
        return panel;
    }

    int go = 0, dimmed = 0, check = 0, ring = 0, list = 0;
};

TEST_F(OperatorInputTest, ClickOnButtonRunsItsCallbackAtTheNextProcessSystemEvents)
{
    openWindow();
    const int panel = buildPanel();
    auto *button = widgetOf<QPushButton>(panel, "GO");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("&Пуск"));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(Model::instance().hasPendingInput());
    EXPECT_TRUE(seen.empty()) << "callbacks run only inside ProcessSystemEvents";

    ProcessSystemEvents();
    EXPECT_TRUE(sawEvent(panel, go, EVENT_COMMIT));
    EXPECT_FALSE(Model::instance().hasPendingInput());
}

TEST_F(OperatorInputTest, TypedNumberIsCoercedByTheModelAndShownInScientificNotation)
{
    std::string error;
    ASSERT_EQ(program::registerNullCallbacks(&error), 0) << error;
    program::ProgramPanels p;
    ASSERT_EQ(program::loadProgramPanels(&p), 0) << lastErrorText();
    const int uz = Model::instance().findControl(p.pp, "U_Z");
    SetCtrlAttribute(p.pp, uz, ATTR_CALLBACK_NAME, "record");
    SetActiveTabSheet(p.mp, p.tab, p.pp);
    DisplayPanel(p.mp);
    openWindow();

    auto *box = widgetOf<QAbstractSpinBox>(p.pp, "U_Z");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("0.000E+00"));

    struct Case {
        const char *typed;
        double value;
        const char *shown;
    };
    const Case cases[] = {
        {"1.5E-03", 0.0015, "1.500E-03"},
        {"-2,25", -2.25, "-2.250E+00"}, // a decimal comma is accepted too
        {"25", 10.0, "1.000E+01"},      // the range of U_Z is -10 ... 10
    };
    for (const Case &c : cases) {
        seen.clear();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(c.typed));
        QTest::keyClick(box, Qt::Key_Return);
        ProcessSystemEvents();
        double value = 0;
        GetCtrlVal(p.pp, uz, &value);
        EXPECT_DOUBLE_EQ(value, c.value) << c.typed;
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_TRUE(sawEvent(p.pp, uz, EVENT_VAL_CHANGED)) << c.typed;
        EXPECT_TRUE(sawEvent(p.pp, uz, EVENT_COMMIT)) << c.typed;
    }
}

TEST_F(OperatorInputTest, CheckBoxRingAndListChoicesChangeTheModel)
{
    openWindow();
    const int panel = buildPanel();

    auto *box = widgetOf<QCheckBox>(panel, "CHECK");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); // on the box itself
    int on = 0;
    GetCtrlVal(panel, check, &on);
    EXPECT_EQ(on, 1);

    auto *combo = widgetOf<QComboBox>(panel, "RING");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    emit combo->activated(2); // what choosing an entry in the drop-down sends
    int index = -1;
    GetCtrlIndex(panel, ring, &index);
    EXPECT_EQ(index, 2);

    auto *items = widgetOf<QListWidget>(panel, "LIST");
    ASSERT_NE(items, nullptr);
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualItemRect(items->item(1)).center());
    GetCtrlIndex(panel, list, &index);
    EXPECT_EQ(index, 1);
    const QPoint third = items->visualItemRect(items->item(2)).center();
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(items->viewport(), Qt::LeftButton, {}, third);

    ProcessSystemEvents();
    EXPECT_TRUE(sawEvent(panel, check, EVENT_COMMIT));
    EXPECT_TRUE(sawEvent(panel, ring, EVENT_COMMIT));
    EXPECT_TRUE(sawEvent(panel, list, EVENT_COMMIT));
    EXPECT_TRUE(sawEvent(panel, list, EVENT_LEFT_DOUBLE_CLICK));
}

TEST_F(OperatorInputTest, DimmedOrCoveredControlsTakeNoInput)
{
    std::string error;
    ASSERT_EQ(program::registerNullCallbacks(&error), 0) << error;
    program::ProgramPanels p;
    ASSERT_EQ(program::loadProgramPanels(&p), 0) << lastErrorText();
    DisplayPanel(p.mp);
    openWindow();
    const int panel = buildPanel();

    QTest::mouseClick(widgetOf<QPushButton>(panel, "DIMMED"), Qt::LeftButton);
    EXPECT_FALSE(Model::instance().hasPendingInput());

    // The lid over the automatic-calibration group is in front at start: a
    // click where a channel box lies lands on the lid.
    auto *box = widgetOf<QCheckBox>(p.cp, "C_1");
    ASSERT_NE(box, nullptr);
    QWidget *surface = box->parentWidget();
    const QPoint at = box->geometry().center();
    QWidget *hit = surface->childAt(at);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->objectName(), QStringLiteral("DECORATION"));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(surface, at));
    int value = -1;
    GetCtrlVal(p.cp, Model::instance().findControl(p.cp, "C_1"), &value);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(Model::instance().hasPendingInput());
}

TEST_F(OperatorInputTest, TabsMenuTableAndClosingTheWindowReachTheModel)
{
    std::string error;
    ASSERT_EQ(program::registerNullCallbacks(&error), 0) << error;
    static std::vector<int> menuItems;
    menuItems.clear();
    registerMenuCallback("MnuProgExit", [](int, int item, void *, int) { menuItems.push_back(item); });
    program::ProgramPanels p;
    ASSERT_EQ(program::loadProgramPanels(&p), 0) << lastErrorText();
    Model &m = Model::instance();
    const int exitButton = m.findControl(p.mp, "EXIT");
    SetCtrlAttribute(p.mp, exitButton, ATTR_CALLBACK_NAME, "record");
    DisplayPanel(p.mp);
    openWindow();

    // The second tab.
    auto *tabs = widgetOf<QTabWidget>(p.mp, "CANVAS");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Калибровка"));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    ProcessSystemEvents();
    int sheet = 0;
    GetActiveTabSheet(p.mp, p.tab, &sheet);
    EXPECT_EQ(sheet, p.pp);

    // A cell of the calibration table, back on the first sheet.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    auto *table = widgetOf<QTableView>(p.cp, "TABLE");
    ASSERT_NE(table, nullptr);
    const QRect cell = table->visualRect(table->model()->index(1, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    Point active{0, 0};
    GetActiveTableCell(p.cp, m.findControl(p.cp, "TABLE"), &active);
    EXPECT_EQ(active.x, 3);
    EXPECT_EQ(active.y, 2);

    // The bar entry "Выход" has no items: it is operable itself.
    auto *bar = app->projection().pictureWidget(p.mp)->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    QAction *exitEntry = nullptr;
    for (QAction *a : bar->actions())
        if (a->text() == QStringLiteral("Выход"))
            exitEntry = a;
    ASSERT_NE(exitEntry, nullptr);
    exitEntry->trigger();

    // Closing the window operates its close control.
    app->projection().pictureWidget(p.mp)->close();

    ProcessSystemEvents();
    int bar_ = 0;
    EXPECT_EQ(menuItems, std::vector<int>{m.findMenuItem("MNU_EXIT", &bar_)});
    EXPECT_TRUE(sawEvent(p.mp, exitButton, EVENT_COMMIT));
    EXPECT_TRUE(app->projection().pictureWidget(p.mp)->isVisible()) << "the program decides whether to hide it";
}

} // namespace
} // namespace ui::qt::test
