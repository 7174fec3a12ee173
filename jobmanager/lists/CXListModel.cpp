/*
 * Stores the list's rows as vectors of cell records and reports structural changes to the attached
 * views. Each row holds exactly one record per column; AddColumn and InsertRow establish this, and
 * Cell relies on it when it checks only the column count before indexing. Changes to rows and
 * columns sit between Qt's begin and end calls, which keep the views in step.
 */
#include "jobmanager/lists/CXListModel.h"

#include <algorithm>
#include <utility>

namespace brisquel::lists {

CXListModel::CXListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CXListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child items, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CXListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CXListModel::data(const QModelIndex& index, int role) const {
    const XListCell* cell = Cell(index.row(), index.column());
    if (!cell) return {};
    if (role == Qt::DisplayRole) return cell->text;
    return {};
}

QVariant CXListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    const Column& column = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return column.heading;
    if (role == Qt::TextAlignmentRole) return static_cast<int>(column.alignment);
    return {};
}

int CXListModel::AddColumn(const QString& heading, Qt::Alignment alignment) {
    const int column = static_cast<int>(columns_.size());
    beginInsertColumns({}, column, column);
    columns_.push_back({heading, alignment});
    // Rows made before the column have no record for it: give them a plain one.
    for (XListRow& row : rows_) {
        // The new record takes over the colours of the row's last cell, so the row keeps a uniform
        // look. A row without cells gets invalid colours.
        XListCell cell;
        if (!row.cells.empty()) {
            cell.textColour = row.cells.back().textColour;
            cell.backgroundColour = row.cells.back().backgroundColour;
        }
        row.cells.push_back(cell);
    }
    endInsertColumns();
    return column;
}

Qt::Alignment CXListModel::ColumnAlignment(int column) const {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return Qt::AlignLeft;
    return columns_[static_cast<std::size_t>(column)].alignment;
}

int CXListModel::InsertRow(int row, XListRow record) {
    if (row < 0) return -1;
    // Clamping comes first because the views must be told the final index: row 9 in a list of 3
    // becomes 3.
    row = std::min(row, static_cast<int>(rows_.size()));
    // Surplus records are dropped and absent ones filled with defaults, which keeps one record per
    // column.
    record.cells.resize(columns_.size());
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, std::move(record));
    endInsertRows();
    return row;
}

XListRow CXListModel::TakeRow(int row) {
    // A bad index gives a row without cells and with data 0, and the views hear nothing.
    if (!ValidRow(row)) return {};
    beginRemoveRows({}, row, row);
    XListRow taken = std::move(rows_[static_cast<std::size_t>(row)]);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    return taken;
}

void CXListModel::Clear() {
    // A reset makes the views drop their indexes, selection included. The columns stay.
    beginResetModel();
    rows_.clear();
    endResetModel();
}

bool CXListModel::ValidCell(int row, int column) const {
    return ValidRow(row) && column >= 0 && column < static_cast<int>(columns_.size());
}

// The pointer is good only until rows or columns are next added or removed, as the vectors may
// move their contents. Writing through it does not notify the views; CellChanged does that.
XListCell* CXListModel::Cell(int row, int column) {
    if (!ValidCell(row, column)) return nullptr;
    return &rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

const XListCell* CXListModel::Cell(int row, int column) const {
    if (!ValidCell(row, column)) return nullptr;
    return &rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void CXListModel::CellChanged(int row, int column) {
    if (!ValidCell(row, column)) return;
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at);
}

}  // namespace brisquel::lists
