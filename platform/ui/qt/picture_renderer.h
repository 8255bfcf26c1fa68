// Pictures of panels as the window draws them, shown or not, with or
// without a display.
#pragma once

#include "platform/ui/frontend.h"

namespace ui::qt {

class Projection;

class WidgetPictureRenderer : public PictureRenderer {
public:
    explicit WidgetPictureRenderer(Projection &projection) : projection_(projection) {}
    bool renderPanel(int panel, const std::string &pngPath, std::string *error) override;

private:
    Projection &projection_;
};

} // namespace ui::qt
