/*
 * Turns the YAML text of a panel description into panels, controls and menu bars, stopping at the
 * first fault. readUirFile fetches the bytes and readUirText walks them, menu bars before panels,
 * since a panel may name a menu bar. Reader works from the top down: a mapping is first checked
 * for unknown keys, then its fields are read through get, opt and as, which throw BadFile with the
 * place of the fault. readUirText catches that and YAML's own exceptions and turns both into a
 * message and an error code.
 */
#include "platform/ui/uir_file.h"

#include "platform/core/number_text.h"
#include "platform/ui/values.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace ui {

namespace {

// A YAML float: a decimal, or one of YAML's words for what is not finite
// (which the checks after refuse with the field at fault).
std::optional<double> yamlNumber(const std::string &text)
{
    // NaN is matched without a sign only; a signed form falls through to readNumber.
    if (text == ".nan" || text == ".NaN" || text == ".NAN")
        return std::numeric_limits<double>::quiet_NaN();
    const bool negative = !text.empty() && text.front() == '-';
    // One sign is stripped for the comparison, so "-.inf" matches ".inf" and gives minus infinity.
    // readNumber below still gets the whole text, sign included.
    const std::string word = !text.empty() && (text.front() == '-' || text.front() == '+') ? text.substr(1) : text;
    if (word == ".inf" || word == ".Inf" || word == ".INF")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return tv::readNumber(text);
}

// What a panel file may ask for: far above any real panel, far below what
// would exhaust the memory.
constexpr std::size_t maxTableColumns = 100;
// Together with the column limit this caps a table at 100 * 10000 = 1,000,000 cells, which table()
// allocates in one go.
constexpr int maxTableRows = 10000;

// A fault in the file; the message already says where.
struct BadFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Keeps nothing but the file name for messages, and its methods are const, so one Reader serves a
// whole text. A failing method leaves by exception, and half-built objects are released by the
// unique_ptr that holds them.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Throws rather than returning a code, so callers go on without a check. [[noreturn]] also
    // lets as() end in a call to it without returning a value.
    [[noreturn]] void fail(const std::string &where, const std::string &what) const
    {
        throw BadFile(file_ + ": " + where + ": " + what);
    }

    // Without this check a misspelt optional field would go unnoticed and its default would be
    // used. Keys are only compared by name here; their values are checked when they are read.
    void onlyKeys(const YAML::Node &node, const std::string &where, std::initializer_list<const char *> keys) const
    {
        if (!node.IsMap())
            fail(where, "expected a mapping");
        for (auto it = node.begin(); it != node.end(); ++it) {
            std::string key = it->first.as<std::string>();
            if (std::none_of(keys.begin(), keys.end(), [&](const char *k) { return key == k; }))
                fail(where, "unknown field '" + key + "'");
        }
    }

    template <class T> T get(const YAML::Node &node, const char *key, const std::string &where) const
    {
        // node is const, so looking up a missing key gives an undefined node and adds nothing to
        // the mapping.
        YAML::Node v = node[key];
        if (!v)
            fail(where, std::string("field '") + key + "' is missing");
        return as<T>(v, key, where);
    }

    template <class T> T opt(const YAML::Node &node, const char *key, const std::string &where, T fallback) const
    {
        YAML::Node v = node[key];
        // The fallback stands for an absent key only. A key that is present with a value of the
        // wrong type still fails in as().
        return v ? as<T>(v, key, where) : fallback;
    }

    template <class T> T as(const YAML::Node &v, const char *key, const std::string &where) const
    {
        try {
            // Floating-point fields go through yamlNumber, so .nan and .inf arrive here as
            // ordinary doubles; numeric() then refuses them in 'range' and 'value', with the field
            // named.
            if constexpr (std::is_floating_point_v<T>) {
                if (const std::optional<double> number = v.IsScalar() ? yamlNumber(v.Scalar()) : std::nullopt)
                    return static_cast<T>(*number);
                // BadFile is not a YAML::Exception, so this throw passes the handler below and
                // keeps its message.
                fail(where, std::string("field '") + key + "' has a value of the wrong type");
            }
            // yaml-cpp's conversion error knows nothing of panels or fields, which is why it is
            // caught and replaced by a message with both.
            return v.as<T>();
        } catch (const YAML::Exception &) {
            fail(where, std::string("field '") + key + "' has a value of the wrong type");
        }
    }

    // The order in the file is top, left, height, width: [10, 20, 100, 200] is a box 100 high and
    // 200 wide at top 10, left 20. Positions may be negative and sizes may be zero; only negative
    // sizes are refused.
    void rect(const YAML::Node &node, const std::string &where, int *top, int *left, int *height, int *width) const
    {
        YAML::Node at = node["at"];
        if (!at)
            fail(where, "field 'at' is missing");
        if (!at.IsSequence() || at.size() != 4)
            fail(where, "field 'at' must be [top, left, height, width]");
        *top = as<int>(at[0], "at", where);
        *left = as<int>(at[1], "at", where);
        *height = as<int>(at[2], "at", where);
        *width = as<int>(at[3], "at", where);
        if (*height < 0 || *width < 0)
            fail(where, "field 'at' has a negative size");
    }

    // Constants are nested with underscores: bar MAIN, menu FILE and item OPEN give
    // MAIN_FILE_OPEN, which uirgen writes out unchanged. Callbacks stay names, as nothing is bound
    // here.
    std::unique_ptr<MenuBar> menuBar(const YAML::Node &node) const
    {
        auto bar = std::make_unique<MenuBar>();
        onlyKeys(node, "menu bar", {"constant", "resource", "menus"});
        bar->constant = get<std::string>(node, "constant", "menu bar");
        std::string where = "menu bar " + bar->constant;
        bar->resourceId = get<int>(node, "resource", where);
        YAML::Node menus = node["menus"];
        if (!menus || !menus.IsSequence())
            fail(where, "field 'menus' must be a list");
        std::set<int> ids;
        // Menus and items of a bar draw their IDs from one set, so an item may not reuse the ID of
        // a menu either. insert().second is false for an ID already taken. The set lives for one
        // call, so another bar may use the same numbers.
        auto takeId = [&](int id, const std::string &at) {
            if (id < 2 || !ids.insert(id).second)
                fail(at, "ID " + std::to_string(id) + " is below 2 or used twice");
        };
        for (const auto &m : menus) {
            Menu menu;
            onlyKeys(m, where + ", menu", {"id", "constant", "text", "callback", "items"});
            // Read before the other fields so that their messages can name the menu. The short
            // name is used in messages, the prefixed one is stored.
            std::string name = get<std::string>(m, "constant", where + ", menu");
            std::string mwhere = where + ", menu " + name;
            menu.id = get<int>(m, "id", mwhere);
            takeId(menu.id, mwhere);
            menu.constant = bar->constant + "_" + name;
            menu.text = get<std::string>(m, "text", mwhere);
            menu.callbackName = opt<std::string>(m, "callback", mwhere, "");
            if (YAML::Node items = m["items"]) {
                if (!items.IsSequence())
                    fail(mwhere, "field 'items' must be a list");
                for (const auto &i : items) {
                    MenuItem item;
                    onlyKeys(i, mwhere + ", item", {"id", "constant", "text", "callback", "dimmed"});
                    std::string iname = get<std::string>(i, "constant", mwhere + ", item");
                    std::string iwhere = mwhere + ", item " + iname;
                    item.id = get<int>(i, "id", iwhere);
                    takeId(item.id, iwhere);
                    item.constant = menu.constant + "_" + iname;
                    item.text = get<std::string>(i, "text", iwhere);
                    item.callbackName = get<std::string>(i, "callback", iwhere);
                    item.dimmed = opt<bool>(i, "dimmed", iwhere, false);
                    menu.items.push_back(std::move(item));
                }
            }
            // A missing and an empty 'items' both end up here with no items, and such a menu
            // passes only with a callback of its own. For items the callback is mandatory, as it
            // is read with get.
            if (menu.items.empty() && menu.callbackName.empty())
                fail(mwhere, "a menu without items needs a callback");
            bar->menus.push_back(std::move(menu));
        }
        return bar;
    }

    // Builds one panel, its controls sorted by ID and, apart from them, a z-order made of IDs with
    // the front control first. The menu bar stays a name here; readUirText checks that it exists.
    UirPanel panel(const YAML::Node &node) const
    {
        UirPanel out;
        out.panel = std::make_unique<Panel>();
        Panel &p = *out.panel;
        onlyKeys(node, "panel", {"resource", "constant", "title", "at", "close", "menubar", "backcolor", "controls"});
        p.constant = get<std::string>(node, "constant", "panel");
        std::string where = "panel " + p.constant;
        p.resourceId = get<int>(node, "resource", where);
        if (p.resourceId <= 0)
            fail(where, "field 'resource' must be positive");
        p.title = opt<std::string>(node, "title", where, "");
        rect(node, where, &p.top, &p.left, &p.height, &p.width);
        // The panel's own initial colour is the fallback, so the default stays defined in one
        // place, the Panel type.
        p.backColor = opt<int>(node, "backcolor", where, p.backColor);
        out.menuBar = opt<std::string>(node, "menubar", where, "");
        YAML::Node controls = node["controls"];
        if (!controls || !controls.IsSequence())
            fail(where, "field 'controls' must be a list");
        // Both sets live for one panel: two panels may use the same control IDs and constants.
        // Within a panel, 'close' relies on unique constants and the z-order on unique IDs.
        std::set<int> ids;
        std::set<std::string> names;
        std::vector<int> backIds;
        for (const auto &c : controls) {
            auto ctrl = control(c, where, &backIds);
            if (!ids.insert(ctrl->id).second)
                fail(where, "control ID " + std::to_string(ctrl->id) + " is used twice");
            if (!names.insert(ctrl->constant).second)
                fail(where, "control constant " + ctrl->constant + " is used twice");
            p.controls.push_back(std::move(ctrl));
        }
        // After this sort, "later" below means a higher ID and not a later entry in the file.
        // Controls 2, 3, 4, 5 with 3 sent back give the z-order 5, 4, 2, 3.
        std::sort(p.controls.begin(), p.controls.end(), [](auto &a, auto &b) { return a->id < b->id; });
        // Later controls lie in front; "zplane: back" sends one behind all.
        for (auto it = p.controls.rbegin(); it != p.controls.rend(); ++it)
            if (std::find(backIds.begin(), backIds.end(), (*it)->id) == backIds.end())
                p.zOrder.push_back((*it)->id);
        // backIds was filled while the controls were read, so it is in file order: of several
        // controls sent back, the last one listed lies rearmost.
        for (int id : backIds)
            p.zOrder.push_back(id);
        // 'close' gives the control's constant without the panel's name, and it is stored as an
        // ID. The lookup has to follow the loop that fills p.controls. Without the field,
        // closeCtrl keeps its initial value.
        if (std::string close = opt<std::string>(node, "close", where, ""); !close.empty()) {
            auto it = std::find_if(p.controls.begin(), p.controls.end(), [&](auto &c) { return c->constant == close; });
            if (it == p.controls.end())
                fail(where, "close control " + close + " is not a control of the panel");
            p.closeCtrl = (*it)->id;
        }
        return out;
    }

    // A missing field and an empty list differ: the first gives kAnchorDefault, the second 0, with
    // no edge set. The edges are OR-ed together, so their order is free and a repeated name
    // changes nothing.
    unsigned anchor(const YAML::Node &node, const std::string &where) const
    {
        YAML::Node a = node["anchor"];
        if (!a)
            return kAnchorDefault;
        const char *form = "field 'anchor' must be a list of left, top, right, bottom";
        if (!a.IsSequence())
            fail(where, form);
        static const std::pair<const char *, Anchor> edges[] = {
            {"left", AnchorLeft}, {"top", AnchorTop}, {"right", AnchorRight}, {"bottom", AnchorBottom}};
        unsigned out = 0;
        for (const auto &e : a) {
            const std::string name = as<std::string>(e, "anchor", where);
            auto it = std::find_if(std::begin(edges), std::end(edges), [&](auto &x) { return name == x.first; });
            if (it == std::end(edges))
                fail(where, form);
            out |= it->second;
        }
        return out;
    }

    // The caller must look at *ok, because the kind returned for an unknown name is also a valid
    // one. The tab control has no name here: a file describes a canvas, and ConvertCanvasToTab
    // changes its kind later.
    static ControlKind kindOf(const std::string &name, bool *ok)
    {
        static const std::pair<const char *, ControlKind> kinds[] = {
            {"command_button", CTRL_COMMAND_BUTTON},
            {"check_box", CTRL_CHECK_BOX},
            {"binary_switch", CTRL_BINARY_SWITCH},
            {"numeric", CTRL_NUMERIC},
            {"string", CTRL_STRING},
            {"text_box", CTRL_TEXT_BOX},
            {"text_msg", CTRL_TEXT_MSG},
            {"ring", CTRL_RING},
            {"led", CTRL_LED},
            {"table", CTRL_TABLE},
            {"list_box", CTRL_LIST_BOX},
            {"picture", CTRL_PICTURE},
            {"canvas", CTRL_CANVAS},
            {"decoration", CTRL_DECORATION},
            {"graph", CTRL_GRAPH},
        };
        for (auto &[n, k] : kinds)
            if (name == n) {
                *ok = true;
                return k;
            }
        *ok = false;
        return CTRL_COMMAND_BUTTON;
    }

    // Reads the fields shared by the kinds, then lets the switch read those of the kind at hand,
    // and last copies the start values into the current ones. The switch depends on what is set
    // before it: coerceNumber looks at kind, and table() at textBgColor.
    std::unique_ptr<Control> control(const YAML::Node &node, const std::string &panelWhere,
                                     std::vector<int> *backIds) const
    {
        auto c = std::make_unique<Control>();
        // One key list serves every kind, so a field that the kind does not use, such as 'items'
        // on a numeric, passes this check and is not read.
        onlyKeys(node, panelWhere + ", control",
                 {"id",       "constant", "kind",      "label",      "text",        "value",  "type",
                  "range",    "step",     "precision", "scientific", "indicator",   "dimmed", "visible",
                  "callback", "at",       "items",     "columns",    "row_labels",  "rows",   "row_height",
                  "cells",    "on_text",  "off_text",  "opaque",     "zplane",      "bold",   "color",
                  "bgcolor",  "on_color", "font",      "image",      "scroll_bars", "tab",    "anchor"});
        c->constant = get<std::string>(node, "constant", panelWhere + ", control");
        std::string where = panelWhere + ", control " + c->constant;
        c->id = get<int>(node, "id", where);
        if (c->id < 2)
            fail(where, "field 'id' must be 2 or more");
        where += " (" + std::to_string(c->id) + ")";
        bool ok = false;
        std::string kind = get<std::string>(node, "kind", where);
        c->kind = kindOf(kind, &ok);
        if (!ok)
            fail(where, "field 'kind': unknown kind '" + kind + "'");
        rect(node, where, &c->top, &c->left, &c->height, &c->width);
        c->label = opt<std::string>(node, "label", where, "");
        c->indicator = opt<bool>(node, "indicator", where, false);
        c->dimmed = opt<bool>(node, "dimmed", where, false);
        c->visible = opt<bool>(node, "visible", where, true);
        c->callbackName = opt<std::string>(node, "callback", where, "");
        c->bold = opt<bool>(node, "bold", where, false);
        c->textColor = opt<int>(node, "color", where, c->textColor);
        c->onColor = opt<int>(node, "on_color", where, c->onColor);
        c->font = opt<std::string>(node, "font", where, "");
        c->image = opt<std::string>(node, "image", where, "");
        c->opaque = opt<bool>(node, "opaque", where, false);
        // IDs start at 2, so the default tab position starts at 0: control 2 gets 0 and control 7
        // gets 5.
        c->tabPosition = opt<int>(node, "tab", where, c->id - 2);
        c->anchor = anchor(node, where);
        if (std::string z = opt<std::string>(node, "zplane", where, "front"); z == "back")
            backIds->push_back(c->id);
        else if (z != "front")
            fail(where, "field 'zplane' must be front or back");
        // These kinds are indicators whatever the file says; the flag read above is overridden
        // without a message.
        if (c->kind == CTRL_TEXT_MSG || c->kind == CTRL_DECORATION || c->kind == CTRL_PICTURE || c->kind == CTRL_LED ||
            c->kind == CTRL_CANVAS || c->kind == CTRL_GRAPH)
            c->indicator = true;
        // The default depends on the kind, so the kind must be known by now. It also has to be set
        // before the switch, as table() copies it into its blank cells.
        c->textBgColor = opt<int>(node, "bgcolor", where,
                                  c->kind == CTRL_TEXT_MSG || c->kind == CTRL_DECORATION ? 0xD4D0C8 : 0xFFFFFF);

        switch (c->kind) {
        case CTRL_NUMERIC: numeric(node, where, *c); break;
        case CTRL_CHECK_BOX:
        case CTRL_BINARY_SWITCH:
        case CTRL_LED:
            // Any whole number other than 0 counts as on, so 5 is stored as 1.0. coerceNumber
            // folds the values of these kinds in the same way.
            c->startNumber = opt<int>(node, "value", where, 0) != 0 ? 1.0 : 0.0;
            c->onText = opt<std::string>(node, "on_text", where, "");
            c->offText = opt<std::string>(node, "off_text", where, "");
            break;
        case CTRL_STRING:
        case CTRL_TEXT_MSG: c->startText = opt<std::string>(node, "text", where, ""); break;
        case CTRL_TEXT_BOX:
            c->startText = opt<std::string>(node, "text", where, "");
            c->scrollBars = opt<bool>(node, "scroll_bars", where, true);
            // A text box that is an indicator does not take edits. Its line count is not a field
            // of the file but follows from the height, and is at least 1.
            c->noEditText = c->indicator;
            c->visibleLines = textBoxLines(c->height);
            break;
        case CTRL_RING:
        case CTRL_LIST_BOX: list(node, where, *c); break;
        case CTRL_TABLE: table(node, where, *c); break;
        default:
            // The shared key list lets 'value' and 'text' through for every kind. They are refused
            // here, since they would otherwise be dropped without a word.
            if (node["value"] || node["text"])
                fail(where, std::string("a ") + kindName(c->kind) + " holds no value or text");
            break;
        }
        // From here on the current state equals the start state. Kinds that read no start value
        // simply copy the initial values of Control.
        c->number = c->startNumber;
        c->text = c->startText;
        c->replaceLines(splitLines(c->startText));
        // list() leaves startIndex at 0 even without items, where 0 would point at nothing; -1
        // says that no item is selected. Kinds that read no items get -1 too.
        c->index = c->items.empty() ? -1 : c->startIndex;
        return c;
    }

    // The steps build on each other: the type is needed to check the range, and type and range
    // together to check the start value.
    void numeric(const YAML::Node &node, const std::string &where, Control &c) const
    {
        static const std::pair<const char *, NumType> types[] = {{"int16", NumType::Int16},
                                                                 {"uint16", NumType::UInt16},
                                                                 {"int32", NumType::Int32},
                                                                 {"uint32", NumType::UInt32},
                                                                 {"double", NumType::Double}};
        std::string type = get<std::string>(node, "type", where);
        auto it = std::find_if(std::begin(types), std::end(types), [&](auto &t) { return type == t.first; });
        if (it == std::end(types))
            fail(where, "field 'type': unknown data type '" + type + "'");
        c.dataType = it->second;
        if (YAML::Node r = node["range"]) {
            if (!r.IsSequence() || r.size() != 2)
                fail(where, "field 'range' must be [minimum, maximum]");
            c.hasRange = true;
            c.minimum = as<double>(r[0], "range", where);
            c.maximum = as<double>(r[1], "range", where);
            if (c.minimum > c.maximum)
                fail(where, "field 'range': minimum above maximum");
            double lo, hi;
            numericTypeLimits(c.dataType, &lo, &hi);
            // Written as a negated "inside" test so that NaN fails too: comparisons with NaN are
            // false, so the minimum-above-maximum test lets it pass. For int16, [0, 40000] fails
            // because 40000 is above 32767.
            if (!(c.minimum >= lo && c.maximum <= hi))
                fail(where, "field 'range' lies outside the data type " + type);
        }
        c.step = opt<double>(node, "step", where, 1.0);
        c.precision = opt<int>(node, "precision", where, c.dataType == NumType::Double ? 2 : 0);
        c.scientific = opt<bool>(node, "scientific", where, false);
        double start = opt<double>(node, "value", where, 0.0);
        // coerceNumber alters what the control cannot hold, so any difference is a fault: 2.5 for
        // an int16 becomes 3 and is refused. NaN is replaced there and differs from itself anyway.
        // The default 0 is tested as well, so a range of [1, 10] needs an explicit 'value'.
        if (coerceNumber(c, start) != start)
            fail(where, "field 'value' lies outside the range or the data type");
        c.startNumber = start;
    }

    // The start item is given by its value, not its position: with [[Low, 5], [Mid, 10], [High,
    // 20]] a value of 10 gives startIndex 1. If several items share the value, the first one is
    // taken.
    void list(const YAML::Node &node, const std::string &where, Control &c) const
    {
        if (YAML::Node items = node["items"]) {
            if (!items.IsSequence())
                fail(where, "field 'items' must be a list of [label, value]");
            for (const auto &i : items) {
                if (!i.IsSequence() || i.size() != 2)
                    fail(where, "field 'items' must be a list of [label, value]");
                c.items.push_back({as<std::string>(i[0], "items", where), as<int>(i[1], "items", where)});
            }
        }
        c.startIndex = 0;
        // Must follow the reading of the items. In a list without items any 'value' fails, because
        // there is nothing to match.
        if (YAML::Node v = node["value"]) {
            int value = as<int>(v, "value", where);
            auto it = std::find_if(c.items.begin(), c.items.end(), [&](auto &i) { return i.value == value; });
            if (it == c.items.end())
                fail(where, "field 'value': no item has the value " + std::to_string(value));
            c.startIndex = static_cast<int>(it - c.items.begin());
        }
    }

    // Reads the layout and fills the table with blank cells; a file holds no cell contents.
    // Columns come before rows, because their number gives the length of each row.
    void table(const YAML::Node &node, const std::string &where, Control &c) const
    {
        Table &t = c.table;
        std::string cells = opt<std::string>(node, "cells", where, "double");
        if (cells != "double" && cells != "text")
            fail(where, "field 'cells' must be double or text");
        t.textCells = cells == "text";
        t.precision = opt<int>(node, "precision", where, 4);
        t.rowHeight = opt<int>(node, "row_height", where, t.rowHeight);
        // [heading, width] or [heading, width, decimals]: a column of whole
        // numbers next to measured values needs its own precision.
        const char *columnsForm = "field 'columns' must be a list of [heading, width] or [heading, width, decimals]";
        YAML::Node cols = node["columns"];
        if (!cols || !cols.IsSequence() || cols.size() == 0)
            fail(where, columnsForm);
        // Tested before the loop, so an oversized list is refused before any column is stored.
        if (cols.size() > maxTableColumns)
            fail(where, "field 'columns': a table has at most " + std::to_string(maxTableColumns) + " columns");
        for (const auto &col : cols) {
            if (!col.IsSequence() || col.size() < 2 || col.size() > 3)
                fail(where, columnsForm);
            TableColumn column{as<std::string>(col[0], "columns", where), as<int>(col[1], "columns", where)};
            // Without a third entry the column keeps the initial precision of TableColumn. Both
            // ends of the range, 0 and 15, are allowed.
            if (col.size() == 3) {
                column.precision = as<int>(col[2], "columns", where);
                if (column.precision < 0 || column.precision > 15)
                    fail(where, "field 'columns': the decimals of a column must be 0 to 15");
            }
            if (column.width < 0)
                fail(where, "field 'columns': the width of a column must not be negative");
            t.columns.push_back(column);
        }
        if (YAML::Node labels = node["row_labels"]) {
            if (!labels.IsSequence())
                fail(where, "field 'row_labels' must be a list");
            for (const auto &l : labels)
                t.rowLabels.push_back(as<std::string>(l, "row_labels", where));
        }
        int rows = opt<int>(node, "rows", where, 0);
        // The lower bound matters as much as the upper one: assign takes an unsigned size, and a
        // negative int would turn into a huge one.
        if (rows < 0 || rows > maxTableRows)
            fail(where, "field 'rows' must be 0 to " + std::to_string(maxTableRows));
        // One prototype cell in the control's background colour is copied to every place: 20 rows
        // of 3 columns make 60 cells. With 0 rows the columns remain and the table is empty.
        TableCell blank;
        blank.bgColor = c.textBgColor;
        t.rows.assign(rows, std::vector<TableCell>(t.columns.size(), blank));
    }

private:
    std::string file_;
};

} // namespace

// UIE_FILE means that the file could not be opened; other faults come back from readUirText.
// Binary mode hands the line ends on as they are in the file.
int readUirFile(const std::string &path, UirContents *out, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be opened";
        return UIE_FILE;
    }
    std::stringstream text;
    // An empty file sets the fail bit of text, but str() still gives "", which readUirText then
    // refuses because the top level is not a mapping.
    text << in.rdbuf();
    return readUirText(text.str(), path, out, error);
}

// Fills a local UirContents and moves it to *out as the last step, so a refused text leaves *out
// untouched. On success *error is not written.
int readUirText(const std::string &text, const std::string &path, UirContents *out, std::string *error)
{
    Reader reader(path);
    try {
        YAML::Node root = YAML::Load(text);
        reader.onlyKeys(root, "top level", {"menubars", "panels"});
        UirContents contents;
        // Resource numbers and constants must be unique over the panels of one text, unlike
        // control IDs, which repeat from panel to panel.
        std::set<int> resources;
        std::set<std::string> constants;
        if (YAML::Node bars = root["menubars"]) {
            if (!bars.IsSequence())
                reader.fail("top level", "field 'menubars' must be a list");
            for (const auto &b : bars)
                contents.menuBars.push_back(reader.menuBar(b));
        }
        // Unlike 'menubars' this list is mandatory, though it may be empty.
        YAML::Node panels = root["panels"];
        if (!panels || !panels.IsSequence())
            reader.fail("top level", "field 'panels' must be a list");
        for (const auto &node : panels) {
            UirPanel p = reader.panel(node);
            if (!resources.insert(p.panel->resourceId).second)
                reader.fail("panel " + p.panel->constant,
                            "resource " + std::to_string(p.panel->resourceId) + " is used twice");
            if (!constants.insert(p.panel->constant).second)
                reader.fail("panel " + p.panel->constant, "the panel constant is used twice");
            if (!p.menuBar.empty() && std::none_of(contents.menuBars.begin(), contents.menuBars.end(), [&](auto &b) {
                    return b->constant == p.menuBar;
                }))
                reader.fail("panel " + p.panel->constant, "menu bar " + p.menuBar + " is not in the file");
            contents.panels.push_back(std::move(p));
        }
        *out = std::move(contents);
        return 0;
    } catch (const BadFile &e) {
        *error = e.what();
    } catch (const YAML::Exception &e) {
        *error = path + ": malformed at line " + std::to_string(e.mark.line + 1) + ": " + e.msg;
    }
    // Reached only from the two handlers above, once *error is set.
    return UIE_BAD_RESOURCE;
}

} // namespace ui
