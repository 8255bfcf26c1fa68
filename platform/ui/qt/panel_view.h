// One model panel as widgets: its surface (the canvas with the controls)
// and, for a top-level panel, the window around it with its menu bar. A tab
// sheet has no window: its surface is a page of the host's tab control.
#pragma once

#include "platform/ui/model.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QAction;
class QLabel;
class QMenuBar;
class QProgressBar;

namespace ui::qt {

class ControlView;
class Projection;

class PanelView {
public:
    PanelView(Projection &projection, int handle);
    ~PanelView();
    PanelView(const PanelView &) = delete;
    PanelView &operator=(const PanelView &) = delete;

    int handle() const { return handle_; }
    Projection &projection() const { return projection_; }
    QWidget *canvas() const { return canvas_; }
    // How much larger than the panel its surface is now: the room anchored
    // controls take.
    QSize growth() const;
    // A control's rectangle on the surface, with that room taken.
    QRect placed(const Control &control) const;
    // Whether the window may be made larger than the panel.
    bool resizable() const;
    QWidget *window() const { return window_; }
    // What a picture of the panel shows: the window, or the sheet's surface.
    QWidget *pictureWidget() const;
    ControlView *controlView(int id) const;
    bool isSheet() const;
    // A tab control takes the surface as its page: no window from now on.
    QWidget *takeAsSheet();

    void refreshPanel();
    void refreshControl(int id, Change what);
    void refreshTable(int id, Change what, TableRows where);
    void refreshZOrder();
    // An operation began or ended: dimmed controls and menu items follow.
    void refreshBusy();
    void setShown(bool shown);
    void setModal(bool modal);
    void focusControl(int id);
    // Long work under way in this panel's window, or nullptr: a strip along
    // the window's bottom edge, below every control.
    void showProgress(const Progress *progress);

private:
    void buildWindow();
    // A notice lies over the main window, centred, while that is shown.
    bool isNotice() const;
    void placeNotice();
    void dropWindow();
    void buildMenuBar(const Panel &panel);
    void syncControls();
    void placeControls();
    void ensureControl(const Control &control);
    void refreshTabOrder();

    Projection &projection_;
    int handle_;
    QPointer<QWidget> canvas_;
    QPointer<QWidget> window_;
    QPointer<QWidget> noticeHost_;
    std::unique_ptr<QObject> hostWatch_;
    QPointer<QMenuBar> menuBar_;
    QPointer<QWidget> progressStrip_;
    QPointer<QProgressBar> progressBar_;
    QPointer<QLabel> progressText_;
    int shownMenuBar_ = 0;
    QPoint placedAt_{-1, -1};
    bool sheet_ = false;
    bool resizableWindow_ = false;
    std::map<int, std::unique_ptr<ControlView>> controls_;
    std::map<int, QPointer<QAction>> menuActions_; // by menu item (or operable menu) ID
};

} // namespace ui::qt
