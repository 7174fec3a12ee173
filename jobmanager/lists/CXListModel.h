#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

namespace brisquel::lists {

// What the extended list keeps for one cell beside its text.
struct XListCell {
    QString text;
    QColor textColour;
    QColor backgroundColour;
    QString toolTip;
    bool progressOn = false;
    int percent = 0;       // 0-100; negative: the empty bar without fill or text
    QString progressText;  // empty: "%d%%"
    bool showProgressText = true;
    int checkbox = -1;  // -1 none, 0 unchecked, 1 checked
};

// One row: a record per column, and the row's data word (not owned by the list).
struct XListRow {
    std::vector<XListCell> cells;
    std::uintptr_t data = 0;
};

// The rows of a CXListCtrl with their per-cell records, and the columns' headings and
// alignments. The display role gives a cell's text; everything else the list's delegate
// reads from the records directly. GUI thread only.
class CXListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CXListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends a column; returns its index.
    int AddColumn(const QString& heading, Qt::Alignment alignment);
    Qt::Alignment ColumnAlignment(int column) const;

    // Inserts a row of records (one per column) at `row` (clamped to the row count);
    // returns the index or -1 for a negative row.
    int InsertRow(int row, XListRow record);
    // Removes the row and hands its records back.
    XListRow TakeRow(int row);
    void Clear();

    bool ValidCell(int row, int column) const;
    bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
    // Null when out of range.
    XListCell* Cell(int row, int column);
    const XListCell* Cell(int row, int column) const;
    XListRow* Row(int row) { return ValidRow(row) ? &rows_[static_cast<std::size_t>(row)] : nullptr; }
    const XListRow* Row(int row) const {
        return ValidRow(row) ? &rows_[static_cast<std::size_t>(row)] : nullptr;
    }

    // Tells the views that the cell's record changed.
    void CellChanged(int row, int column);

private:
    struct Column {
        QString heading;
        Qt::Alignment alignment;
    };
    std::vector<Column> columns_;
    std::vector<XListRow> rows_;
};

}  // namespace brisquel::lists
