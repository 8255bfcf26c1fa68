#include "platform/ui/qt/picture_renderer.h"

#include "platform/ui/qt/panel_view.h"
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
    PanelView *view = projection_.view(panel);
    const Panel *p = Model::instance().panel(panel);
    QRect area;
    if (view && p && view->isSheet()) {
        // A sheet: the panel and the room its tab control gave it, not the
        // style's page around it.
        area = QRect(QPoint(0, 0), QSize(p->width, p->height) + view->growth());
    } else if (!w->isVisible()) {
        if (view && view->resizable())
            w->resize(w->minimumSizeHint());
        else
            w->adjustSize();
    }
    const QPixmap picture = area.isNull() ? w->grab() : w->grab(area);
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
