// One control of a panel as widgets: the control's own widget and its label.
// A view shows what the model holds and hands what the operator does to the
// model's operator calls; it keeps no state of its own beyond what it shows.
#pragma once

#include "platform/ui/model.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace ui::qt {

class PanelView;

class ControlView {
public:
    // A view of the right kind for the control, already showing it.
    static std::unique_ptr<ControlView> make(PanelView &owner, const Control &control);
    virtual ~ControlView();

    int id() const { return id_; }
    ControlKind kind() const { return kind_; }
    // Some kinds look different as indicators; a change means a new view.
    bool builtAsIndicator() const { return indicator_; }
    QWidget *widget() const { return widget_; }
    QLabel *label() const { return label_; }

    // The model changed; show it.
    void refresh(Change what);
    // Some rows of a table changed; other kinds show it as a whole.
    virtual void refreshTable(Change what, TableRows /*where*/) { refresh(what); }
    void refreshAll();
    // Dimmed by the program, or for the operation under way.
    virtual void showEnabled();
    // Put label and widget in front of everything built so far.
    void raise();

    // Kinds call this; make() finishes the construction.
    ControlView(PanelView &owner, const Control &control);

protected:
    enum class LabelPlace { None, Above, Right, Inside };
    virtual LabelPlace labelPlace() const { return LabelPlace::Above; }
    virtual QWidget *build(QWidget *canvas) = 0;
    virtual void showValue(const Control &control) = 0;
    // Text colours and fonts; the default suits input fields.
    virtual void showLook(const Control &control);
    // Label texts that live inside the widget (buttons, check boxes).
    virtual void showInsideLabel(const Control &) {}
    // The widget has been given its place; kinds whose inside follows the
    // size (table columns) show it here.
    virtual void showSize(const Control &) {}
    // Item lists, text lines, table rows: default is showValue.
    virtual void showContent(const Control &control) { showValue(control); }

    const Control *control() const;
    int panel() const;
    Model &model() const { return Model::instance(); }
    // Runs an operator action; when the model refuses it, the widget shows
    // the model's value again.
    void act(int status);

    PanelView &owner_;

private:
    void init();
    void showGeometry(const Control &control);
    void showLabel(const Control &control);

    int id_;
    ControlKind kind_;
    bool indicator_;
    QPointer<QWidget> widget_;
    QPointer<QLabel> label_;
};

} // namespace ui::qt
