// Tables: headings, widths, row labels, cell colours and the active cell.
#include "platform/ui/qt/control_kinds.h"
#include "platform/ui/qt/text_format.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

namespace ui::qt {

namespace {

class TableView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    QWidget *build(QWidget *canvas) override
    {
        table_ = new QTableWidget(canvas);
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
        QObject::connect(table_, &QTableWidget::cellClicked, table_, [this](int row, int column) {
            act(model().operatorActivateCell(panel(), id(), MakePoint(column + 1, row + 1)));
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
        const QSignalBlocker block(table_);
        if (table_->columnCount() != t.numColumns())
            table_->setColumnCount(t.numColumns());
        QStringList headings;
        for (int x = 0; x < t.numColumns(); ++x) {
            const TableColumn &col = t.columns[static_cast<std::size_t>(x)];
            headings << fromUtf8(col.heading);
            if (table_->columnWidth(x) != col.width)
                table_->setColumnWidth(x, col.width);
        }
        table_->setHorizontalHeaderLabels(headings);
        fitHeadings(t);

        if (table_->rowCount() != t.numRows())
            table_->setRowCount(t.numRows());
        table_->verticalHeader()->setDefaultSectionSize(t.rowHeight);
        table_->verticalHeader()->setMinimumSectionSize(std::min(t.rowHeight, 12));
        bool anyRowLabel = false;
        QStringList rowLabels;
        for (int y = 0; y < t.numRows(); ++y) {
            const bool has = y < static_cast<int>(t.rowLabels.size());
            const QString label = has ? fromUtf8(t.rowLabels[static_cast<std::size_t>(y)]) : QString();
            anyRowLabel = anyRowLabel || !label.isEmpty();
            rowLabels << (label.isEmpty() ? QStringLiteral(" ") : label);
        }
        table_->setVerticalHeaderLabels(rowLabels);
        table_->verticalHeader()->setVisible(anyRowLabel);
        if (anyRowLabel) {
            // Row labels take what the columns leave of the table's width.
            int columns = 0;
            for (const TableColumn &col : t.columns)
                columns += col.width;
            const int room = c.width - 2 * table_->frameWidth() - columns;
            if (room >= 24)
                table_->verticalHeader()->setFixedWidth(room);
        }

        for (int y = 0; y < t.numRows(); ++y) {
            const auto &row = t.rows[static_cast<std::size_t>(y)];
            for (int x = 0; x < t.numColumns() && x < static_cast<int>(row.size()); ++x)
                showCell(y, x, row[static_cast<std::size_t>(x)], t);
        }
        showing_ = false;
    }
    void showValue(const Control &c) override
    {
        showing_ = true;
        const Table &t = c.table;
        const QSignalBlocker block(table_);
        if (t.activeCell.y >= 1 && t.activeCell.y <= t.numRows() && t.activeCell.x >= 1 &&
            t.activeCell.x <= t.numColumns())
            table_->setCurrentCell(t.activeCell.y - 1, t.activeCell.x - 1, QItemSelectionModel::NoUpdate);
        if (t.firstVisibleRow >= 1 && t.firstVisibleRow <= t.numRows()) {
            // Rows added while the program is busy have not reached the
            // scroll bar's range yet; without this the scroll stops at 0.
            table_->doItemsLayout();
            table_->verticalScrollBar()->setValue(t.firstVisibleRow - 1);
        }
        showing_ = false;
    }

private:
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

    void showCell(int y, int x, const TableCell &cell, const Table &t)
    {
        QTableWidgetItem *item = table_->item(y, x);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            item->setTextAlignment(t.textCells ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                               : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            table_->setItem(y, x, item);
        }
        const QString text = t.holdsText(cell) ? fromUtf8(cell.text) : formatNumber(cell.number, t.precisionOf(x + 1), false);
        if (item->text() != text)
            item->setText(text);
        const QColor bg = rgbColor(cell.bgColor);
        if (item->background().color() != bg || item->background().style() == Qt::NoBrush)
            item->setBackground(bg);
        const QColor fg = rgbColor(cell.textColor);
        if (item->foreground().color() != fg || item->foreground().style() == Qt::NoBrush)
            item->setForeground(fg);
    }

    QTableWidget *table_ = nullptr;
    bool showing_ = false;
};

} // namespace

std::unique_ptr<ControlView> makeTableView(PanelView &owner, const Control &c)
{
    return std::make_unique<TableView>(owner, c);
}

} // namespace ui::qt
