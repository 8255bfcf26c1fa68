// Makers of the views of each control kind; ControlView::make picks one.
#pragma once

#include "platform/ui/qt/control_view.h"

namespace ui::qt {

std::unique_ptr<ControlView> makeCommandButtonView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeCheckBoxView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeBinarySwitchView(PanelView &owner, const Control &control);

std::unique_ptr<ControlView> makeNumericView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeStringView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeTextBoxView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeRingView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeListBoxView(PanelView &owner, const Control &control);

std::unique_ptr<ControlView> makeTextMessageView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeLedView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makePictureView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeDecorationView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeCanvasView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeGraphView(PanelView &owner, const Control &control);

std::unique_ptr<ControlView> makeTableView(PanelView &owner, const Control &control);
std::unique_ptr<ControlView> makeTabView(PanelView &owner, const Control &control);

} // namespace ui::qt
