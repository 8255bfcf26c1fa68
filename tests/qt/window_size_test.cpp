// The main window can be made larger than its panel: the result table takes
// the room, the other controls keep their distance to the edges they are
// anchored to, and at the panel's size everything sits where the panel file
// puts it. The progress strip coming and going does not move the window.
#include "qt_fixture.h"

#include "panel/msgp/msgp.h"
#include "program_panels.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QScrollBar>

namespace ui::qt::test {
namespace {

class WindowSizeTest : public QtWindowTest {
protected:
    void SetUp() override
    {
        QtWindowTest::SetUp();
        std::string error;
        ASSERT_EQ(program::registerNullCallbacks(&error), 0) << error;
        ASSERT_EQ(program::loadProgramPanels(&p), 0) << lastErrorText();
        DisplayPanel(p.mp);
        SetActiveTabSheet(p.mp, Model::instance().findControl(p.mp, "CANVAS"), p.pp);
        openWindow();
        window = app->projection().pictureWidget(p.mp);
        ASSERT_NE(window, nullptr);
        QApplication::processEvents();
    }
    QRect fileRect(int panel, const char *constant) const
    {
        const Control *c = Model::instance().control(panel, Model::instance().findControl(panel, constant));
        return {c->left, c->top, c->width, c->height};
    }
    // Whole rows the table has room for.
    static int rowsInView(QTableView *table) { return table->viewport()->height() / table->rowHeight(0); }
    void resizeTo(QSize size)
    {
        window->resize(size);
        // Qt settles a table's scroll bars one pass after its new size.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    program::ProgramPanels p;
    QWidget *window = nullptr;
};

TEST_F(WindowSizeTest, TheResultTableTakesTheRoomAndTheRestKeepsToItsEdges)
{
    const int table = Model::instance().findControl(p.pp, "TABLE_U");
    ASSERT_GE(InsertTableRows(p.pp, table, -1, 192), 0);
    QApplication::processEvents();

    // At the least size: the panel file's geometry, exactly.
    const QSize least = window->size();
    EXPECT_EQ(window->minimumSize(), least);
    EXPECT_EQ(app->projection().view(p.mp)->canvas()->size(), QSize(641, 388));
    for (const char *c : {"MSG", "EXIT", "RESET", "COMMANDBUTTON"})
        EXPECT_EQ(widgetOf(p.mp, c)->geometry(), fileRect(p.mp, c)) << c;
    for (const char *c : {"TABLE_U", "FILE_NAME", "WRITE_LOG", "MODE", "SET"})
        EXPECT_EQ(widgetOf(p.pp, c)->geometry(), fileRect(p.pp, c)) << c;
    auto *rows = widgetOf<QTableView>(p.pp, "TABLE_U");
    const int rowsAtLeast = rowsInView(rows);
    EXPECT_GE(rowsAtLeast, 6);

    // Larger: the table grows by the room, buttons move with their edges,
    // the controls at the top left stay.
    resizeTo(least + QSize(300, 400));
    const QSize room = app->projection().view(p.mp)->canvas()->size() - QSize(641, 388);
    EXPECT_EQ(room, QSize(300, 400));
    EXPECT_EQ(widgetOf(p.mp, "MSG")->geometry(), fileRect(p.mp, "MSG").adjusted(0, 400, 300, 400));
    EXPECT_EQ(widgetOf(p.mp, "EXIT")->geometry(), fileRect(p.mp, "EXIT").translated(300, 400));
    EXPECT_EQ(widgetOf(p.mp, "RESET")->geometry(), fileRect(p.mp, "RESET").translated(300, 0));
    EXPECT_EQ(widgetOf(p.pp, "MODE")->geometry(), fileRect(p.pp, "MODE"));
    EXPECT_EQ(widgetOf(p.pp, "SET")->geometry(), fileRect(p.pp, "SET"));
    EXPECT_EQ(widgetOf(p.pp, "TABLE_U")->geometry(), fileRect(p.pp, "TABLE_U").adjusted(0, 0, 300, 400));
    EXPECT_EQ(widgetOf(p.pp, "WRITE_LOG")->geometry(), fileRect(p.pp, "WRITE_LOG").translated(300, 400));
    EXPECT_GE(rowsInView(rows), rowsAtLeast + 400 / 25);
    // The columns share the extra width; none is left blank at the right.
    int columns = 0;
    for (int x = 0; x < 4; ++x)
        columns += rows->columnWidth(x);
    EXPECT_GE(columns + rows->verticalHeader()->width(), rows->viewport()->width() - 20);

    // Back to the least size: the file's geometry again.
    resizeTo(QSize(1, 1));
    EXPECT_EQ(window->size(), least);
    EXPECT_EQ(widgetOf(p.pp, "TABLE_U")->geometry(), fileRect(p.pp, "TABLE_U"));
    EXPECT_EQ(widgetOf(p.mp, "MSG")->geometry(), fileRect(p.mp, "MSG"));
    EXPECT_EQ(rowsInView(rows), rowsAtLeast);
}

TEST_F(WindowSizeTest, TheProgressStripComingAndGoingLeavesTheWindowsHeight)
{
    const QSize least = window->size();
    // At the least size the strip needs room once; after that the window
    // keeps its height whether the strip shows or not.
    StartProgress(p.mp, "Запись", "слов", 984);
    QApplication::processEvents();
    const QSize withStrip = window->size();
    EXPECT_GE(withStrip.height(), least.height());
    for (int i = 0; i < 3; ++i) {
        EndProgress();
        QApplication::processEvents();
        EXPECT_EQ(window->size(), withStrip);
        StartProgress(p.mp, "Запись", "слов", 984);
        QApplication::processEvents();
        EXPECT_EQ(window->size(), withStrip);
    }
    EndProgress();

    // A window made larger by the operator never moves for the strip.
    resizeTo(least + QSize(100, 200));
    const QSize grown = window->size();
    for (int i = 0; i < 3; ++i) {
        StartProgress(p.mp, "Запись", "слов", 984);
        QApplication::processEvents();
        EXPECT_EQ(window->size(), grown);
        EndProgress();
        QApplication::processEvents();
        EXPECT_EQ(window->size(), grown);
    }
}

TEST_F(WindowSizeTest, TheWaitNoticeLiesCentredOverTheMainWindowAndFollowsIt)
{
    const int notice = program::buildNotice("\nПодождите,\n\nидет открытие инструмента ТАРВО\n");
    QApplication::processEvents();
    QWidget *shown = app->projection().pictureWidget(notice);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    const auto centred = [&] {
        const QRect over = shown->geometry();
        const QRect main = window->geometry();
        EXPECT_TRUE(main.contains(over)) << "inside the main window";
        EXPECT_LE(std::abs(over.center().x() - main.center().x()), 1);
        EXPECT_LE(std::abs(over.center().y() - main.center().y()), 1);
    };
    centred();
    EXPECT_EQ(shown->size(), QSize(400, 5 * kTextBoxLineHeight + kTextBoxPadding));

    resizeTo(window->size() + QSize(300, 200));
    centred();
    window->move(window->pos() + QPoint(37, 21));
    QApplication::processEvents();
    centred();
    // A new text, a new height: still centred.
    program::buildNotice("Подождите");
    QApplication::processEvents();
    centred();
    msgpHide();
    QApplication::processEvents();
    EXPECT_FALSE(shown->isVisible());
}

} // namespace
} // namespace ui::qt::test
