// Texts that do not fit their field never clip silently: the status line and
// the progress strip draw a long text smaller or cut with its whole text in
// the tooltip, and a selection list wraps a long entry instead of hiding its
// end behind a sideways scroll bar.
#include "qt_fixture.h"

#include "platform/ui/qt/fitting_text.h"
#include "program_panels.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

namespace ui::qt::test {
namespace {

class TextFitTest : public QtWindowTest {
protected:
    void SetUp() override
    {
        QtWindowTest::SetUp();
        std::string error;
        ASSERT_EQ(program::registerNullCallbacks(&error), 0) << error;
        ASSERT_EQ(program::loadProgramPanels(&p), 0) << lastErrorText();
        DisplayPanel(p.mp);
        openWindow();
        QApplication::processEvents();
    }
    // Whether the field shows all of its text, or says it does not.
    static bool toldWhole(QWidget *field, const QFont &font, const QString &text, int room)
    {
        const FittedText fit = fitText(font, text, room);
        return fit.whole || field->toolTip() == text;
    }

    program::ProgramPanels p;
};

TEST_F(TextFitTest, TheStatusLineShowsALongTextWholeOrTellsItInItsTooltip)
{
    auto *status = widgetOf<QLineEdit>(p.mp, "MSG");
    ASSERT_NE(status, nullptr);
    const int room = status->width() - 8;
    for (const std::string &text :
         {std::string("Связь установлена"),
          std::string("Флэш-ППЗУ модуля не записано: модуль не калиброван, действуют коэффициенты по умолчанию"),
          std::string(400, 'x')}) {
        SetCtrlVal(p.mp, Model::instance().findControl(p.mp, "MSG"), text.c_str());
        status->grab(); // paints it
        const QString whole = QString::fromStdString(text);
        EXPECT_EQ(status->text(), whole) << "the field keeps the whole text";
        EXPECT_TRUE(toldWhole(status, status->font(), whole, room)) << text;
    }
    // The blank-module note fits when drawn a little smaller: nothing is cut.
    const QString note =
        QStringLiteral("Флэш-ППЗУ модуля не записано: модуль не калиброван, действуют коэффициенты по умолчанию");
    EXPECT_TRUE(fitText(status->font(), note, room).whole);
    // A text far too long is cut, and the tooltip has it all.
    EXPECT_EQ(status->toolTip(), QString(400, 'x'));
}

TEST_F(TextFitTest, TheProgressStripsTextIsNeverCutSilently)
{
    StartProgress(p.mp, "Калибровка по мультиметру, напряжение", "измерений", 192);
    for (int done : {1, 40, 191}) {
        SetProgress(done);
        QApplication::processEvents();
        QWidget *strip = app->projection().pictureWidget(p.mp)->findChild<QWidget *>(QStringLiteral("progress"));
        ASSERT_NE(strip, nullptr);
        auto *text = strip->findChild<FittingLabel *>();
        ASSERT_NE(text, nullptr);
        text->grab();
        EXPECT_TRUE(toldWhole(text, text->font(), text->text(), text->contentsRect().width())) << done;
    }
    EndProgress();
}

TEST_F(TextFitTest, ASelectionListWrapsALongEntryAndScrollsNoWaySideways)
{
    const std::string longEntry =
        "Модель 0x243 Л.А.крейта:0x00, слот:5  (VXI0::24::INSTR)  HP E1412A 6.5 разрядный мультиметр, "
        "серийный номер US00012345";
    const int dialog = program::buildSelectionDialog("Выберите HP1412", {longEntry, "второй"});
    QApplication::processEvents();
    auto *list = widgetOf<QListWidget>(dialog, "LIST");
    ASSERT_NE(list, nullptr);
    list->grab();
    QApplication::processEvents();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const QRect first = list->visualItemRect(list->item(0));
    const QRect second = list->visualItemRect(list->item(1));
    EXPECT_LE(first.right(), list->viewport()->width());
    EXPECT_GT(first.height(), second.height()) << "the long entry takes two lines";
    EXPECT_EQ(list->item(0)->toolTip(), list->item(0)->text());
}

} // namespace
} // namespace ui::qt::test
