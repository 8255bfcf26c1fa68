// Tables: their rows, their cells' values and attributes, the active cell.
#include "platform/ui/ui_internal.h"

#include <algorithm>
#include <string>

namespace ui {

using namespace detail;

namespace {

// Changes and reads the rows and cells of tables. Callers count columns (x) and rows (y) from 1
// while the vectors count from 0, so each access subtracts one. Work on a single cell goes through
// onTableCell, which adds the bounds check of cellAt to the lookup of onControl; work on rows or
// ranges uses onControl directly. Cell and row insertion changes report the rows they touched, so
// the front end can limit its update to them.
void cellChanged(const Panel *p, const Control *c, Point cell)
{
    model().notifyTableChanged(p->handle, c->id, Change::Cells, TableRows{cell.y, 1});
}

// Gives null with the error in rc, or the cell with rc 0. The pointer goes into the table's own
// rows, so it must not be kept across an insertion or deletion of rows.
TableCell *cellAt(const char *fn, Panel *p, Control *c, Point cell, int *rc)
{
    Table &t = c->table;
    if (cell.x < 1 || cell.x > t.numColumns() || cell.y < 1 || cell.y > t.numRows()) {
        *rc = setError(UIE_OUT_OF_RANGE,
                       std::string(fn) + ": " + name(p, c) + " has no cell (column " + std::to_string(cell.x) +
                           ", row " + std::to_string(cell.y) + "); it has " + std::to_string(t.numColumns()) +
                           " columns and " + std::to_string(t.numRows()) + " rows");
        return nullptr;
    }
    *rc = 0;
    // Column 2 of row 3 is rows[2][1].
    return &t.rows[cell.y - 1][cell.x - 1];
}

// onControl for one cell of a table: body(panel, control, cell).
template <class Body> int onTableCell(const char *fn, int panel, int control, Point cell, Body body)
{
    return onControl(fn, panel, control, aTable, [&](Panel *p, Control *c) {
        int rc;
        TableCell *tc = cellAt(fn, p, c, cell, &rc);
        // A null cell means cellAt has already recorded the error, and body is not run.
        return tc ? body(p, c, tc) : rc;
    });
}

// The type of a cell of a table of numbers; a table of text has only text.
int cellType(const char *fn, const Table &t, TableCell *tc, int value, bool set, int *out)
{
    // One function serves reading and writing: a read ignores value and a write ignores out, so
    // callers pass 0 or nullptr for the one not used.
    if (!set) {
        *out = t.holdsText(*tc) ? VAL_CELL_STRING : VAL_CELL_NUMERIC;
        return 0;
    }
    if (value != VAL_CELL_NUMERIC && value != VAL_CELL_STRING)
        return setError(UIE_OUT_OF_RANGE, std::string(fn) + ": no cell type " + std::to_string(value));
    if (t.textCells && value == VAL_CELL_NUMERIC)
        return setError(UIE_BAD_ATTRIBUTE, std::string(fn) + ": a table of text has no numeric cells");
    const bool text = value == VAL_CELL_STRING;
    // Only a real change of type empties the cell, since the old content has no meaning under the
    // new type. Setting the type a cell already has keeps its content, and in a table of text the
    // request changes nothing.
    if (tc->textCell != text && !t.textCells) {
        tc->textCell = text;
        tc->text.clear();
        tc->number = 0.0;
    }
    return 0;
}

int cellColour(const char *fn, CtrlAttribute attr, TableCell *tc, int value, bool set, int *out)
{
    // Picks the field once for both directions; an attribute that is neither colour leaves it null
    // and is refused before value or out is used.
    int *field = attr == ATTR_TEXT_BGCOLOR ? &tc->bgColor : attr == ATTR_TEXT_COLOR ? &tc->textColor : nullptr;
    if (!field)
        return setError(UIE_BAD_ATTRIBUTE,
                        std::string(fn) + ": cells take only text and background colours and a cell type");
    if (set)
        *field = value;
    else
        *out = *field;
    return 0;
}

} // namespace

int InsertTableRows(int panel, int control, int index, int count)
{
    return onControl("InsertTableRows", panel, control, aTable, [&](Panel *p, Control *c) {
        Table &t = c->table;
        // -1 adds the rows after the last: in a table of 4 rows it becomes 5, the highest position
        // the check below allows.
        if (index == -1)
            index = t.numRows() + 1;
        if (index < 1 || index > t.numRows() + 1 || count < 1)
            return setError(UIE_OUT_OF_RANGE,
                            "InsertTableRows: cannot insert " + std::to_string(count) + " rows at row " +
                                std::to_string(index) + " of " + name(p, c));
        TableCell blank;
        // New cells take the control's text background; their other fields keep the defaults of
        // TableCell.
        blank.bgColor = c->textBgColor;
        // Every row gets one cell per column. cellAt depends on this, as it checks x against the
        // number of columns and not against the length of the row.
        t.rows.insert(t.rows.begin() + (index - 1), count, std::vector<TableCell>(t.columns.size(), blank));
        model().notifyTableChanged(p->handle, c->id, Change::Rows, TableRows{index, count});
        return 0;
    });
}

int DeleteTableRows(int panel, int control, int index, int count)
{
    return onControl("DeleteTableRows", panel, control, aTable, [&](Panel *p, Control *c) {
        Table &t = c->table;
        // -1 deletes from index to the end: with 10 rows and index 8, count becomes 3.
        if (count == -1)
            count = t.numRows() - index + 1;
        // Deleting nothing is allowed. Index 1 with count -1 on an empty table gives count 0 and
        // succeeds, so a table can be emptied without asking first whether it has rows.
        if (index < 1 || count < 0 || index + count - 1 > t.numRows())
            return setError(UIE_OUT_OF_RANGE,
                            "DeleteTableRows: cannot delete " + std::to_string(count) + " rows at row " +
                                std::to_string(index) + " of " + name(p, c));
        t.rows.erase(t.rows.begin() + (index - 1), t.rows.begin() + (index - 1 + count));
        // The active cell and the first row shown stay on rows that are there.
        t.activeCell.y = std::clamp(t.activeCell.y, 1, std::max(1, t.numRows()));
        // The inner max keeps the upper bound at 1 when no rows are left, as clamp requires bounds
        // in order. Both positions then rest on row 1 although it does not exist.
        t.firstVisibleRow = std::clamp(t.firstVisibleRow, 1, std::max(1, t.numRows()));
        // Rows below the deleted ones have moved up, so the change is reported for the control as
        // a whole and not as a range of rows.
        changed(p, c, Change::Items);
        return 0;
    });
}

int GetNumTableRows(int panel, int control, int *count)
{
    return onControl("GetNumTableRows", panel, control, aTable, [&](Panel *, Control *c) {
        *count = c->table.numRows();
        return 0;
    });
}

int SetTableCellVal(int panel, int control, Point cell, double value)
{
    return onTableCell("SetTableCellVal", panel, control, cell, [&](Panel *p, Control *c, TableCell *tc) {
        // A value is never converted: a number goes only into a numeric cell, and the text
        // overload mirrors this. SetTableCellAttribute with ATTR_CELL_TYPE must switch the cell
        // first.
        if (c->table.holdsText(*tc))
            return badType("SetTableCellVal", p, c, "holds text in that cell");
        tc->number = value;
        cellChanged(p, c, cell);
        return 0;
    });
}

int SetTableCellVal(int panel, int control, Point cell, const std::string &value)
{
    return onTableCell("SetTableCellVal", panel, control, cell, [&](Panel *p, Control *c, TableCell *tc) {
        if (!c->table.holdsText(*tc))
            return badType("SetTableCellVal", p, c, "holds a number in that cell");
        tc->text = value;
        cellChanged(p, c, cell);
        return 0;
    });
}

int GetTableCellVal(int panel, int control, Point cell, double *value)
{
    return onTableCell("GetTableCellVal", panel, control, cell, [&](Panel *p, Control *c, TableCell *tc) {
        if (c->table.holdsText(*tc))
            return badType("GetTableCellVal", p, c, "holds text in that cell");
        *value = tc->number;
        return 0;
    });
}

int SetTableCellAttribute(int panel, int control, Point cell, CtrlAttribute attr, int value)
{
    return onTableCell("SetTableCellAttribute", panel, control, cell, [&](Panel *p, Control *c, TableCell *tc) {
        const int rc = attr == ATTR_CELL_TYPE ? cellType("SetTableCellAttribute", c->table, tc, value, true, nullptr)
                                              : cellColour("SetTableCellAttribute", attr, tc, value, true, nullptr);
        // A refused attribute leaves the cell as it was, so nothing is reported.
        if (rc)
            return rc;
        cellChanged(p, c, cell);
        return 0;
    });
}

int GetTableCellAttribute(int panel, int control, Point cell, CtrlAttribute attr, int *value)
{
    return onTableCell("GetTableCellAttribute", panel, control, cell, [&](Panel *, Control *c, TableCell *tc) {
        if (attr == ATTR_CELL_TYPE)
            return cellType("GetTableCellAttribute", c->table, tc, 0, false, value);
        return cellColour("GetTableCellAttribute", attr, tc, 0, false, value);
    });
}

int SetTableCellRangeAttribute(int panel, int control, Rect cells, CtrlAttribute attr, int value)
{
    return onControl("SetTableCellRangeAttribute", panel, control, aTable, [&](Panel *p, Control *c) {
        // This has to come before the corner check. With left 2 and width 0 the far corner would
        // be column 1, which exists, and the empty range would pass.
        if (cells.height < 1 || cells.width < 1)
            return setError(UIE_OUT_OF_RANGE, "SetTableCellRangeAttribute: empty range of cells");
        // Check both corners before touching anything.
        int rc;
        // Two corners are enough because the range is a rectangle. With left 2 and width 3 the far
        // column is 4, and the columns between must exist too.
        if (!cellAt("SetTableCellRangeAttribute", p, c, Point{cells.left, cells.top}, &rc) ||
            !cellAt("SetTableCellRangeAttribute", p, c,
                    Point{cells.left + cells.width - 1, cells.top + cells.height - 1}, &rc))
            return rc;
        // A cell type can be set only cell by cell. Refusing all but the two colours here means
        // cellColour cannot fail in the loop, which is why its result is dropped and its operation
        // name left empty.
        if (attr != ATTR_TEXT_BGCOLOR && attr != ATTR_TEXT_COLOR)
            return setError(UIE_BAD_ATTRIBUTE,
                            "SetTableCellRangeAttribute: cells take only text and background colours and a cell type");
        for (int y = cells.top; y < cells.top + cells.height; ++y)
            for (int x = cells.left; x < cells.left + cells.width; ++x)
                cellColour("", attr, &c->table.rows[y - 1][x - 1], value, true, nullptr);
        // One notification covers the whole range instead of one for each cell.
        model().notifyTableChanged(p->handle, c->id, Change::Cells, TableRows{cells.top, cells.height});
        return 0;
    });
}

int SetActiveTableCell(int panel, int control, Point cell)
{
    // onTableCell has checked the cell, so the active cell can only be set to one that exists.
    return onTableCell("SetActiveTableCell", panel, control, cell, [&](Panel *p, Control *c, TableCell *) {
        c->table.activeCell = cell;
        changed(p, c, Change::Value);
        return 0;
    });
}

int GetActiveTableCell(int panel, int control, Point *cell)
{
    // Uses onControl and not onTableCell because an empty table still has an active cell position
    // to report, though no such cell exists.
    return onControl("GetActiveTableCell", panel, control, aTable, [&](Panel *, Control *c) {
        *cell = c->table.activeCell;
        return 0;
    });
}

} // namespace ui
