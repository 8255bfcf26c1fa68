// Every panel of the program can be drawn to a PNG with no display, at the
// size the model gives it.
#include "qt_fixture.h"

#include "program_panels.h"

#include <QImage>
#include <QTemporaryDir>

namespace ui::qt::test {
namespace {

class PicturesTest : public QtWindowTest {};

TEST_F(PicturesTest, EveryPanelIsDrawnAtItsSizeWithoutADisplay)
{
    std::string error;
    ASSERT_EQ(program::registerNullCallbacks(&error), 0) << error;
    program::ProgramPanels p;
    ASSERT_EQ(program::loadProgramPanels(&p), 0) << lastErrorText();
    openWindow(Application::Mode::Offscreen);
    const int notice = program::buildNotice("Подождите");
    const int dialog = program::buildSelectionDialog("Выберите ТАРВО", {"один"});

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Model &m = Model::instance();
    for (int panel : {p.cp, p.pp, p.about, p.selftest, p.vp, p.chlp, p.er, notice, dialog}) {
        const std::string path = dir.filePath(QString::number(panel) + QStringLiteral(".png")).toStdString();
        ASSERT_EQ(SavePanelPicture(panel, path), 0) << lastErrorText();
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << m.panel(panel)->constant;
        EXPECT_EQ(image.width(), m.panel(panel)->width) << m.panel(panel)->constant;
        EXPECT_EQ(image.height(), m.panel(panel)->height) << m.panel(panel)->constant;
    }
    // The colours the program gives show in the pictures: the light-yellow
    // notice, the light-grey dialog.
    const auto colourAt = [&](int panel, int x, int y) {
        const std::string path = dir.filePath(QString::number(panel) + QStringLiteral(".png")).toStdString();
        return QImage(QString::fromStdString(path)).pixelColor(x, y);
    };
    EXPECT_EQ(colourAt(notice, 200, m.panel(notice)->height / 2), QColor(0xFF, 0xFF, 0xCC));
    EXPECT_EQ(colourAt(dialog, m.panel(dialog)->width - 3, m.panel(dialog)->height - 3), QColor(0xC0, 0xC0, 0xC0));

    // The main window carries its menu bar above the panel.
    const std::string main = dir.filePath(QStringLiteral("mp.png")).toStdString();
    ASSERT_EQ(SavePanelPicture(p.mp, main), 0) << lastErrorText();
    const QImage image(QString::fromStdString(main));
    EXPECT_EQ(image.width(), m.panel(p.mp)->width);
    EXPECT_GT(image.height(), m.panel(p.mp)->height);
}

TEST_F(PicturesTest, UnwritablePathIsReportedNotIgnored)
{
    openWindow(Application::Mode::Offscreen);
    const int panel = NewPanel(0, "TP", "Проба", 0, 0, 50, 80);
    EXPECT_EQ(SavePanelPicture(panel, "/nonexistent-folder/x.png"), UIE_FILE);
    EXPECT_NE(lastErrorText().find("/nonexistent-folder/x.png"), std::string::npos);
}

} // namespace
} // namespace ui::qt::test
