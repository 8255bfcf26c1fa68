// What the files behind ui.h share; not part of its interface.
#pragma once

#include <string>

#include "platform/ui/frontend.h"
#include "platform/ui/model.h"
#include "platform/ui/ui.h"
#include "platform/ui/values.h"

namespace ui::detail {

inline Model &model() { return Model::instance(); }

// A panel, and a control on it, as an operation's error message names them.
std::string name(const Panel *p, const Control *c = nullptr);

// Looks up a panel, and a control on it when c is given; the error otherwise.
int find(const char *fn, int panel, int id, Panel **p, Control **c);

// The error of operation fn given a control of a kind it does not take.
int badType(const char *fn, const Panel *p, const Control *c, const char *what);

// Tells the front end that a control changed.
void changed(const Panel *p, const Control *c, Change what);

// The kinds of control an operation takes, and what it says of any other.
struct KindCheck {
    bool (*takes)(ControlKind);
    const char *otherwise;
};

inline bool isTable(ControlKind kind) { return kind == CTRL_TABLE; }
inline bool isTextBox(ControlKind kind) { return kind == CTRL_TEXT_BOX; }
inline bool isTab(ControlKind kind) { return kind == CTRL_TAB; }
inline bool isCanvas(ControlKind kind) { return kind == CTRL_CANVAS; }
inline bool isGraph(ControlKind kind) { return kind == CTRL_GRAPH; }

inline constexpr KindCheck aTable{isTable, "is not a table"};
inline constexpr KindCheck aList{isListKind, "is not a ring or list box"};
inline constexpr KindCheck aTextBox{isTextBox, "is not a text box"};
inline constexpr KindCheck aTab{isTab, "is not a tab control"};
inline constexpr KindCheck aCanvas{isCanvas, "is not a canvas"};
inline constexpr KindCheck aGraph{isGraph, "is not a graph"};

// body(panel, control) for operation fn once the control is found and of a
// kind it takes; the error otherwise.
template <class Body> int onControl(const char *fn, int panel, int control, const KindCheck &kind, Body body)
{
    Panel *p;
    Control *c;
    if (int rc = find(fn, panel, control, &p, &c))
        return rc;
    if (!kind.takes(c->kind))
        return badType(fn, p, c, kind.otherwise);
    return body(p, c);
}

// Binds a control to the registered callback its callbackName names (none
// when the name is empty); the error when that callback is not registered.
int bindCallback(const char *fn, const Panel *p, Control *c);

// The same for a menu or menu item of a bar loaded from file.
int bindMenuCallback(const std::string &callbackName, const MenuBar &bar, const std::string &file, MenuCallback *out,
                     void **data);

// The operator interface a question goes to; NoOperator when there is none.
Frontend &operatorFor(const std::string &what);

} // namespace ui::detail
