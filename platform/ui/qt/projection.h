// The model shown as Qt widgets. Every panel of the model gets a view,
// whenever and however it was made (from the description file or in code);
// every model change reaches its widgets at once; every operator action on
// a widget goes to the model as operator input. No program logic lives here.
#pragma once

#include "platform/ui/model.h"

#include <QObject>

#include <map>
#include <memory>
#include <set>

class QWidget;

namespace ui::qt {

class PanelView;

class Projection : public ModelObserver {
public:
    // showWindows false keeps every window hidden: pictures only.
    explicit Projection(bool showWindows);
    ~Projection() override;
    Projection(const Projection &) = delete;
    Projection &operator=(const Projection &) = delete;

    bool showsWindows() const { return showWindows_; }
    PanelView *view(int panel);        // made on demand, null for unknown panels
    QWidget *sheetCanvas(int panel);   // the surface a tab control shows as a page
    QWidget *pictureWidget(int panel); // null for unknown panels

    // The window dialogs should sit over: the topmost pop-up, else the
    // active or first visible panel window.
    QWidget *dialogParent();
    // The window a notice shows inside: the shown window with a menu bar
    // (the main window), else the dialogs' parent; null when none is shown.
    QWidget *noticeHost();

    void panelCreated(int panel) override;
    void panelChanged(int panel) override;
    void panelShown(int panel) override;
    void panelHidden(int panel) override;
    void panelDiscarded(int panel) override;
    void controlChanged(int panel, int control, Change what) override;
    void tableChanged(int panel, int control, Change what, TableRows where) override;
    void activeControlChanged(int panel, int control) override;
    void popupsChanged() override;
    void progressChanged() override;
    void busyChanged() override;

private:
    void onFocusChanged(QWidget *now);
    // A click the window refused because an operation is under way.
    void onRefusedClick(QObject *watched, const QPoint &at);

    bool showWindows_;
    std::map<int, std::unique_ptr<PanelView>> views_;
    std::set<int> building_;
    std::unique_ptr<QObject> focusWatcher_;
    bool placingFocus_ = false;
};

} // namespace ui::qt
