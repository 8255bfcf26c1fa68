#include "platform/ui/qt/picture_renderer.h"

#include "platform/ui/qt/projection.h"
#include "platform/ui/qt/text_format.h"

#include <QImageWriter>
#include <QLayout>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace ui::qt {

bool WidgetPictureRenderer::renderPanel(int panel, const std::string &pngPath, std::string *error)
{
    auto fail = [error](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    QWidget *w = projection_.pictureWidget(panel);
    if (!w)
        return fail("no panel with handle " + std::to_string(panel));
    // A window never shown has not laid itself out yet.
    w->ensurePolished();
    if (QLayout *layout = w->layout())
        layout->activate();
    if (!w->isVisible())
        w->adjustSize();
    const QPixmap picture = w->grab();
    if (picture.isNull())
        return fail("the panel has no area to draw");
    // Written beside and renamed, so a picture is there whole or not at all.
    QSaveFile file(fromUtf8(pngPath));
    if (!file.open(QIODevice::WriteOnly))
        return fail("cannot write " + pngPath + ": " + file.errorString().toStdString());
    QImageWriter writer(&file, "png");
    if (!writer.write(picture.toImage())) {
        file.cancelWriting();
        return fail("cannot write " + pngPath + ": " + writer.errorString().toStdString());
    }
    if (!file.commit())
        return fail("cannot write " + pngPath + ": " + file.errorString().toStdString());
    return true;
}

} // namespace ui::qt
