// Tables: headings, widths, row labels, cell colours and the active cell.
// The Qt view reads the cells straight from the model and is told which rows
// changed, so appending a row costs the same however long the table is.
#include "platform/ui/qt/control_kinds.h"
#include "platform/ui/qt/text_format.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>

namespace ui::qt {

namespace {

// How much narrower than its columns a table may be and still show them
// all: about a scroll bar's width.
constexpr int kScrollBarRoom = 24;

// The model's table as Qt item data. rowCount follows what the view was
// told, so rows reach the view only through insertions it hears of.
class CellSource : public QAbstractTableModel {
public:
    CellSource(int panel, int control) : panel_(panel), control_(control) {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columns_; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const Table *t = table();
        if (!t || index.row() >= t->numRows())
            return {};
        const auto &row = t->rows[static_cast<std::size_t>(index.row())];
        if (index.column() >= static_cast<int>(row.size()))
            return {};
        const TableCell &cell = row[static_cast<std::size_t>(index.column())];
        switch (role) {
        case Qt::DisplayRole:
            return t->holdsText(cell) ? fromUtf8(cell.text)
                                      : formatNumber(cell.number, t->precisionOf(index.column() + 1), false);
        case Qt::BackgroundRole: return QBrush(rgbColor(cell.bgColor));
        case Qt::ForegroundRole: return QBrush(rgbColor(cell.textColor));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(t->textCells ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                                    : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        const Table *t = table();
        if (!t || role != Qt::DisplayRole || section < 0)
            return {};
        const auto at = static_cast<std::size_t>(section);
        if (orientation == Qt::Horizontal)
            return at < t->columns.size() ? fromUtf8(t->columns[at].heading) : QString();
        const QString label = at < t->rowLabels.size() ? fromUtf8(t->rowLabels[at]) : QString();
        return label.isEmpty() ? QStringLiteral(" ") : label;
    }

    Qt::ItemFlags flags(const QModelIndex &) const override { return Qt::ItemIsEnabled; }

    // Everything anew: headings, columns, rows.
    void reload()
    {
        beginResetModel();
        const Table *t = table();
        rows_ = t ? t->numRows() : 0;
        columns_ = t ? t->numColumns() : 0;
        endResetModel();
    }
    void rowsInserted(TableRows where)
    {
        const Table *t = table();
        if (!t || where.all() || where.first < 1 || where.first > rows_ + 1 || rows_ + where.rows != t->numRows()) {
            reload();
            return;
        }
        beginInsertRows({}, where.first - 1, where.first - 1 + where.rows - 1);
        rows_ += where.rows;
        endInsertRows();
    }
    void rowsChanged(TableRows where)
    {
        if (rows_ == 0 || columns_ == 0)
            return;
        const int first = where.all() ? 0 : std::clamp(where.first - 1, 0, rows_ - 1);
        const int last = where.all() ? rows_ - 1 : std::clamp(where.first - 1 + where.rows - 1, first, rows_ - 1);
        emit dataChanged(index(first, 0), index(last, columns_ - 1));
    }

private:
    const Table *table() const
    {
        const Control *c = Model::instance().control(panel_, control_);
        return c ? &c->table : nullptr;
    }

    int panel_;
    int control_;
    int rows_ = 0;
    int columns_ = 0;
};

// updateGeometries sets the scroll bar's range; Qt would do it only when
// the view next lays itself out, after the program has scrolled.
class CellTable : public QTableView {
public:
    using QTableView::QTableView;
    void catchUp() { updateGeometries(); }
};

class TableView : public ControlView {
public:
    using ControlView::ControlView;

    void refreshTable(Change what, TableRows where) override
    {
        const Control *c = control();
        if (!c || !widget())
            return;
        showing_ = true;
        if (what == Change::Rows)
            source_->rowsInserted(where);
        else if (what == Change::Cells)
            source_->rowsChanged(where);
        showing_ = false;
        if (what == Change::Rows) {
            showRowLabels(*c);
            showSize(*c);
        }
        showValue(*c);
    }

protected:
    QWidget *build(QWidget *canvas) override
    {
        table_ = new CellTable(canvas);
        source_ = new CellSource(panel(), id());
        source_->setParent(table_);
        table_->setModel(source_);
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Cell colours are how the program marks cells; a selection highlight
        // would hide them.
        table_->setSelectionMode(QAbstractItemView::NoSelection);
        table_->horizontalHeader()->setHighlightSections(false);
        table_->verticalHeader()->setHighlightSections(false);
        table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table_->setWordWrap(false);
        table_->horizontalHeader()->setFixedHeight(22);
        QObject::connect(table_, &QTableView::clicked, table_, [this](const QModelIndex &index) {
            act(model().operatorActivateCell(panel(), id(), MakePoint(index.column() + 1, index.row() + 1)));
        });
        QObject::connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, table_, [this](int v) {
            if (!showing_)
                model().operatorScrollTable(panel(), id(), v + 1);
        });
        return table_;
    }
    void showLook(const Control &c) override
    {
        QFont f = table_->font();
        f.setBold(c.bold);
        table_->setFont(f);
        table_->setFocusPolicy(c.indicator ? Qt::NoFocus : Qt::StrongFocus);
    }
    void showContent(const Control &c) override
    {
        showing_ = true;
        const Table &t = c.table;
        source_->reload();
        showSize(c);
        fitHeadings(t);
        table_->verticalHeader()->setDefaultSectionSize(t.rowHeight);
        table_->verticalHeader()->setMinimumSectionSize(std::min(t.rowHeight, 12));
        showRowLabels(c);
        showing_ = false;
    }
    void showValue(const Control &c) override
    {
        showing_ = true;
        const Table &t = c.table;
        const QSignalBlocker block(table_);
        if (t.activeCell.y >= 1 && t.activeCell.y <= t.numRows() && t.activeCell.x >= 1 &&
            t.activeCell.x <= t.numColumns())
            table_->selectionModel()->setCurrentIndex(source_->index(t.activeCell.y - 1, t.activeCell.x - 1),
                                                      QItemSelectionModel::NoUpdate);
        if (t.firstVisibleRow >= 1 && t.firstVisibleRow <= t.numRows()) {
            QScrollBar *bar = table_->verticalScrollBar();
            if (bar->value() != t.firstVisibleRow - 1) {
                if (bar->maximum() < t.firstVisibleRow - 1)
                    table_->catchUp();
                bar->setValue(t.firstVisibleRow - 1);
            }
        }
        showing_ = false;
    }

    // The columns fill the table's width in their own proportions: a table
    // grown with its window shares the extra room among them, and a long
    // table gives up the room of its scroll bar rather than showing a
    // second one for a few pixels. At its own size with no scroll bar each
    // column has the width the model gives it.
    void showSize(const Control &c) override
    {
        const Table &t = c.table;
        int total = 0;
        for (const TableColumn &col : t.columns)
            total += col.width;
        int extra = std::max(0, table_->width() - std::max(1, c.width));
        if (table_->verticalHeader()->isHidden()) {
            const int inside = table_->height() - 2 * table_->frameWidth() - table_->horizontalHeader()->height();
            const bool scrolls = t.numRows() * t.rowHeight > inside;
            const int room = table_->width() - 2 * table_->frameWidth() -
                (scrolls ? table_->verticalScrollBar()->sizeHint().width() : 0);
            if (room - total > extra || (room < total && total - room <= kScrollBarRoom))
                extra = room - total;
        }
        int given = 0;
        for (int x = 0; x < t.numColumns(); ++x) {
            const int own = t.columns[static_cast<std::size_t>(x)].width;
            int width = own;
            if (extra != 0 && total > 0) {
                // The last column takes what rounding left over.
                const int share = x + 1 == t.numColumns() ? extra - given : extra * own / total;
                given += share;
                width += share;
            }
            if (table_->columnWidth(x) != width)
                table_->setColumnWidth(x, width);
        }
    }

private:
    // Row labels are the few the table names; the rest are blank.
    void showRowLabels(const Control &c)
    {
        const Table &t = c.table;
        const bool anyRowLabel =
            std::any_of(t.rowLabels.begin(), t.rowLabels.end(), [](const std::string &l) { return !l.empty(); });
        // Hidden, not merely not showing: a table off the screen (another
        // tab, an offscreen run) would keep a header that measures up to
        // 200 labels again for every row appended.
        if (table_->verticalHeader()->isHidden() == anyRowLabel)
            table_->verticalHeader()->setVisible(anyRowLabel);
        if (!anyRowLabel)
            return;
        // Row labels take what the columns leave of the table's width.
        int columns = 0;
        for (const TableColumn &col : t.columns)
            columns += col.width;
        const int room = c.width - 2 * table_->frameWidth() - columns;
        if (room >= 24)
            table_->verticalHeader()->setFixedWidth(room);
    }

    // Headings narrower than their text get a smaller font, down to a
    // readable minimum, rather than an ellipsis.
    void fitHeadings(const Table &t)
    {
        QFont f = table_->font();
        for (int px = QFontInfo(f).pixelSize(); px > 9; --px) {
            f.setPixelSize(px);
            const QFontMetrics fm(f);
            bool fits = true;
            for (const TableColumn &col : t.columns)
                fits = fits && fm.horizontalAdvance(fromUtf8(col.heading)) + 6 <= col.width;
            if (fits)
                break;
        }
        table_->horizontalHeader()->setFont(f);
    }

    CellTable *table_ = nullptr;
    CellSource *source_ = nullptr;
    bool showing_ = false;
};

} // namespace

std::unique_ptr<ControlView> makeTableView(PanelView &owner, const Control &c)
{
    return std::make_unique<TableView>(owner, c);
}

} // namespace ui::qt
