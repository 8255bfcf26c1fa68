// What the program changes in the model shows on the widgets at once.
#include "qt_fixture.h"

#include "platform/ui/qt/led.h"
#include "program_panels.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QBrush>
#include <QTableView>
#include <QHeaderView>

#include <functional>

namespace ui::qt::test {
namespace {

class ModelFollowTest : public QtWindowTest {
protected:
    void loadProgram(Application::Mode mode = Application::Mode::Window)
    {
        std::string error;
        ASSERT_EQ(program::registerNullCallbacks(&error), 0) << error;
        ASSERT_EQ(program::loadProgramPanels(&p), 0) << lastErrorText();
        DisplayPanel(p.mp);
        openWindow(mode);
    }
    int id(int panel, const char *constant) { return Model::instance().findControl(panel, constant); }

    program::ProgramPanels p;
};

TEST_F(ModelFollowTest, ValuesSetByTheProgramShowAtOnce)
{
    loadProgram();
    SetCtrlVal(p.cp, id(p.cp, "CHAN"), 12u);
    EXPECT_EQ(widgetOf<QAbstractSpinBox>(p.cp, "CHAN")->text(), QStringLiteral("12"));
    SetCtrlVal(p.pp, id(p.pp, "U_I"), -0.0123);
    EXPECT_EQ(widgetOf<QAbstractSpinBox>(p.pp, "U_I")->text(), QStringLiteral("-1.230E-02"));
    SetCtrlVal(p.cp, id(p.cp, "CONTROL_VAL"), 2.5);
    EXPECT_EQ(widgetOf<QAbstractSpinBox>(p.cp, "CONTROL_VAL")->text(), QStringLiteral("2.500"));
    // A double without a range shows whatever the model holds.
    SetCtrlVal(p.vp, id(p.vp, "OUTPUT"), 3.5e305);
    EXPECT_EQ(widgetOf<QAbstractSpinBox>(p.vp, "OUTPUT")->text(), QStringLiteral("3.5000E+305"));

    SetCtrlVal(p.mp, id(p.mp, "MSG"), "Ошибка связи с модулем");
    EXPECT_EQ(widgetOf<QLineEdit>(p.mp, "MSG")->text(), QStringLiteral("Ошибка связи с модулем"));
    SetCtrlVal(p.pp, id(p.pp, "ED_IZM"), "мА");
    EXPECT_EQ(widgetOf<QLabel>(p.pp, "ED_IZM")->text(), QStringLiteral("мА"));
    SetCtrlVal(p.pp, id(p.pp, "auto_p"), 1);
    EXPECT_TRUE(widgetOf<QCheckBox>(p.pp, "auto_p")->isChecked());

    // A ring item appended at run time, then chosen by the program.
    const int diap = id(p.cp, "DIAP");
    InsertListItem(p.cp, diap, 3, "АЦП", 3);
    SetCtrlIndex(p.cp, diap, 3);
    auto *combo = widgetOf<QComboBox>(p.cp, "DIAP");
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentText(), QStringLiteral("АЦП"));
    SetCtrlIndex(p.cp, id(p.cp, "ED_IZM"), 1);
    EXPECT_EQ(widgetOf<QLineEdit>(p.cp, "ED_IZM")->text(), QStringLiteral("Напряжение, В"));

    SetCtrlAttribute(p.mp, id(p.mp, "LED"), ATTR_ON_COLOR, 0xFFFF00);
    SetCtrlVal(p.mp, id(p.mp, "LED"), 1);
    auto *led = widgetOf<Led>(p.mp, "LED");
    EXPECT_TRUE(led->isOn());
    EXPECT_EQ(led->shownColor(), QColor(0xFF, 0xFF, 0x00));

    SetActiveTabSheet(p.mp, p.tab, p.pp);
    EXPECT_EQ(widgetOf<QTabWidget>(p.mp, "CANVAS")->currentIndex(), 1);
}

TEST_F(ModelFollowTest, DimmedHiddenAndRelabelledControlsFollow)
{
    loadProgram();
    auto *button = widgetOf<QPushButton>(p.cp, "CHANGE_CF");
    EXPECT_FALSE(button->isEnabled()) << "dimmed in the description";
    // A dimmed control must also look dimmed: its text keeps the style's grey
    // whatever text colour it was given.
    auto looksDimmed = [](QWidget *w, QPalette::ColorRole role) {
        const QPalette &shown = w->palette();
        return shown.color(QPalette::Disabled, role) == QApplication::palette(w).color(QPalette::Disabled, role) &&
            shown.color(QPalette::Disabled, role) != shown.color(QPalette::Active, role);
    };
    EXPECT_TRUE(looksDimmed(button, QPalette::ButtonText));
    SetCtrlAttribute(p.cp, id(p.cp, "CHAN"), ATTR_DIMMED, 1);
    EXPECT_TRUE(looksDimmed(widgetOf<QAbstractSpinBox>(p.cp, "CHAN"), QPalette::Text));
    SetCtrlAttribute(p.cp, id(p.cp, "CHANGE_CF"), ATTR_DIMMED, 0);
    EXPECT_TRUE(button->isEnabled());
    SetCtrlAttribute(p.cp, id(p.cp, "FALSH"), ATTR_DIMMED, 1);
    EXPECT_FALSE(widgetOf<QPushButton>(p.cp, "FALSH")->isEnabled());

    auto *tableI = widgetOf<QTableView>(p.pp, "TABLE_I");
    auto *tableU = widgetOf<QTableView>(p.pp, "TABLE_U");
    EXPECT_TRUE(tableI->isHidden());
    SetCtrlAttribute(p.pp, id(p.pp, "TABLE_I"), ATTR_CTRL_VISIBLE, 1);
    SetCtrlAttribute(p.pp, id(p.pp, "TABLE_U"), ATTR_CTRL_VISIBLE, 0);
    EXPECT_FALSE(tableI->isHidden());
    EXPECT_TRUE(tableU->isHidden());

    SetCtrlAttribute(p.pp, id(p.pp, "SET"), ATTR_LABEL_TEXT, "__Стоп");
    EXPECT_EQ(widgetOf<QPushButton>(p.pp, "SET")->text(), QStringLiteral("&Стоп"));
    SetCtrlAttribute(p.cp, id(p.cp, "C_7"), ATTR_LABEL_TEXT, "7");
    EXPECT_EQ(widgetOf<QCheckBox>(p.cp, "C_7")->text(), QStringLiteral("7"));
}

TEST_F(ModelFollowTest, TableCellsRowsAndColoursFollow)
{
    loadProgram();
    const int table = id(p.cp, "TABLE");
    auto *t = widgetOf<QTableView>(p.cp, "TABLE");
    ASSERT_NE(t, nullptr);
    const QAbstractItemModel *cells = t->model();
    auto shown = [](const QAbstractItemModel *m, int row, int column, int role = Qt::DisplayRole) {
        return m->index(row, column).data(role);
    };
    auto colour = [&](const QAbstractItemModel *m, int row, int column, int role) {
        return shown(m, row, column, role).value<QBrush>().color();
    };
    ASSERT_EQ(cells->rowCount(), 3);
    ASSERT_EQ(cells->columnCount(), 4);
    EXPECT_EQ(cells->headerData(0, Qt::Horizontal).toString(), QStringLiteral("1"));
    EXPECT_EQ(cells->headerData(1, Qt::Vertical).toString(), QStringLiteral("выход"));
    EXPECT_EQ(t->columnWidth(0), 104);
    // The start look: grey rows, the marker on the active cell.
    EXPECT_EQ(colour(cells, 0, 0, Qt::BackgroundRole), QColor(0x00, 0x80, 0x80));
    EXPECT_EQ(colour(cells, 1, 3, Qt::BackgroundRole), QColor(0xE0, 0xE0, 0xE0));

    SetTableCellVal(p.cp, table, MakePoint(2, 1), 3.14159);
    EXPECT_EQ(shown(cells, 0, 1).toString(), QStringLiteral("3.1416"));
    SetTableCellAttribute(p.cp, table, MakePoint(2, 1), ATTR_TEXT_BGCOLOR, 0x008080);
    SetTableCellAttribute(p.cp, table, MakePoint(1, 1), ATTR_TEXT_BGCOLOR, 0xE0E0E0);
    EXPECT_EQ(colour(cells, 0, 1, Qt::BackgroundRole), QColor(0x00, 0x80, 0x80));
    EXPECT_EQ(colour(cells, 0, 0, Qt::BackgroundRole), QColor(0xE0, 0xE0, 0xE0));
    SetActiveTableCell(p.cp, table, MakePoint(2, 1));
    EXPECT_EQ(t->currentIndex().row(), 0);
    EXPECT_EQ(t->currentIndex().column(), 1);

    const int results = id(p.pp, "TABLE_U");
    auto *r = widgetOf<QTableView>(p.pp, "TABLE_U");
    const QAbstractItemModel *rows = r->model();
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_EQ(rows->headerData(3, Qt::Horizontal).toString(), QStringLiteral("А(U)x погрешность"));
    InsertTableRows(p.pp, results, -1, 2);
    SetTableCellVal(p.pp, results, MakePoint(4, 2), 0.0123);
    SetTableCellAttribute(p.pp, results, MakePoint(4, 2), ATTR_TEXT_COLOR, 0xFF0000);
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(shown(rows, 1, 3).toString(), QStringLiteral("0.0123"));
    // The channel column has decimals of its own: none.
    SetTableCellVal(p.pp, results, MakePoint(1, 2), 16.0);
    EXPECT_EQ(shown(rows, 1, 0).toString(), QStringLiteral("16"));

    // Rows added and scrolled to in one go, with no window events between:
    // the scroll must not stop at the top.
    InsertTableRows(p.pp, results, -1, 30);
    ASSERT_EQ(rows->rowCount(), 32);
    ASSERT_EQ(SetCtrlAttribute(p.pp, results, ATTR_FIRST_VISIBLE_ROW, 25), 0);
    EXPECT_EQ(r->verticalScrollBar()->value(), 24);
    EXPECT_EQ(colour(rows, 1, 3, Qt::ForegroundRole), QColor(0xFF, 0x00, 0x00));

    // A table without row labels has no row header, also while its sheet is
    // not on the screen.
    EXPECT_TRUE(r->verticalHeader()->isHidden());
    EXPECT_FALSE(t->verticalHeader()->isHidden());

    // Rows deleted: the view holds what is left.
    ASSERT_EQ(DeleteTableRows(p.pp, results, 3, -1), 0);
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(shown(rows, 1, 0).toString(), QStringLiteral("16"));
}

// Appended lines are added to what the box shows; any other change shows the
// box's lines anew.
TEST_F(ModelFollowTest, TextBoxLinesFollowEveryKindOfChange)
{
    loadProgram();
    const int log = id(p.chlp, "LOG");
    auto *box = widgetOf<QPlainTextEdit>(p.chlp, "LOG");
    ASSERT_NE(box, nullptr);
    const struct {
        const char *change;
        std::function<int()> make;
        const char *shown;
    } steps[] = {
        {"append to an empty box", [&] { return InsertTextBoxLine(p.chlp, log, -1, "один"); }, "один"},
        {"append", [&] { return InsertTextBoxLine(p.chlp, log, -1, "два"); }, "один\nдва"},
        {"insert at the top", [&] { return InsertTextBoxLine(p.chlp, log, 0, "ноль"); }, "ноль\nодин\nдва"},
        {"append after an insert", [&] { return InsertTextBoxLine(p.chlp, log, -1, "три"); }, "ноль\nодин\nдва\nтри"},
        {"reset to fewer lines", [&] { return ResetTextBox(p.chlp, log, "а\nб"); }, "а\nб"},
        {"reset to as many lines", [&] { return ResetTextBox(p.chlp, log, "в\nг"); }, "в\nг"},
        {"set as a value", [&] { return SetCtrlVal(p.chlp, log, std::string("д\nе\nж")); }, "д\nе\nж"},
        {"append after a reset", [&] { return InsertTextBoxLine(p.chlp, log, -1, "з"); }, "д\nе\nж\nз"},
        {"back to the start", [&] { return DefaultCtrl(p.chlp, log); }, ""},
        {"append after emptying", [&] { return InsertTextBoxLine(p.chlp, log, -1, "и"); }, "и"},
    };
    for (const auto &step : steps) {
        ASSERT_GE(step.make(), 0) << step.change << ": " << lastErrorText();
        EXPECT_EQ(box->toPlainText().toStdString(), step.shown) << step.change;
    }
}

TEST_F(ModelFollowTest, ZPlaneDecidesWhetherTheLidHidesTheGroup)
{
    loadProgram();
    const int lid = id(p.cp, "DECORATION");
    auto *box = widgetOf<QCheckBox>(p.cp, "C_ALL");
    auto *button = widgetOf<QPushButton>(p.cp, "CALIBR_AUTO");
    QWidget *surface = box->parentWidget();
    auto topAt = [surface](QWidget *w) { return surface->childAt(w->geometry().center()); };

    // At start the lid is in front of everything.
    EXPECT_EQ(topAt(box)->objectName(), QStringLiteral("DECORATION"));
    EXPECT_EQ(topAt(button)->objectName(), QStringLiteral("DECORATION"));

    // A multimeter chosen: the lid goes behind the group.
    SetCtrlAttribute(p.cp, lid, ATTR_ZPLANE_POSITION, 100);
    EXPECT_EQ(topAt(box), box);
    EXPECT_EQ(topAt(button), button);

    SetCtrlAttribute(p.cp, lid, ATTR_ZPLANE_POSITION, 0);
    EXPECT_EQ(topAt(box)->objectName(), QStringLiteral("DECORATION"));
}

TEST_F(ModelFollowTest, PanelsBuiltInCodeAppearAndTheNoticeGrowsWithItsLines)
{
    loadProgram(Application::Mode::Offscreen);
    const int notice = program::buildNotice("Подождите");
    ASSERT_GT(notice, 0);
    auto *text = widgetOf<QPlainTextEdit>(notice, "TEXT");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(text->font().bold());
    EXPECT_EQ(text->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xCC));
    const int oneLine = app->projection().pictureWidget(notice)->sizeHint().height();

    program::buildNotice("\nПодождите,\n\nидет открытие инструмента ТАРВО\n");
    EXPECT_EQ(text->toPlainText(), QStringLiteral("\nПодождите,\n\nидет открытие инструмента ТАРВО\n"));
    const int fiveLines = app->projection().view(notice)->canvas()->height();
    EXPECT_EQ(fiveLines, 5 * kTextBoxLineHeight + kTextBoxPadding);
    EXPECT_GT(fiveLines, oneLine);
    EXPECT_EQ(text->height(), fiveLines);
    // Every line fits the height the model gives them.
    EXPECT_LE(QFontMetrics(text->font()).lineSpacing(), kTextBoxLineHeight);

    const int dialog = program::buildSelectionDialog("Выберите ТАРВО", {"первый", "второй"});
    QWidget *window = app->projection().pictureWidget(dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Выберите ТАРВО"));
    EXPECT_EQ(app->projection().view(dialog)->canvas()->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_FALSE(window->isVisible()) << "offscreen mode never shows a window";
}

TEST_F(ModelFollowTest, ModalPopupPanelsAreModalWindows)
{
    loadProgram();
    QWidget *log = app->projection().pictureWidget(p.chlp);
    EXPECT_EQ(log->windowModality(), Qt::NonModal);
    InstallPopup(p.chlp);
    EXPECT_EQ(log->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(log->isVisible());
    RemovePopup(0);
    EXPECT_EQ(log->windowModality(), Qt::NonModal);

    DiscardPanel(p.er);
    EXPECT_EQ(app->projection().pictureWidget(p.er), nullptr);
}

} // namespace
} // namespace ui::qt::test
