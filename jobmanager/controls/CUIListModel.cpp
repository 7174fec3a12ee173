/*
 * Presents list row records to Qt views as a flat table. Each entry of rows_ pairs a record
 * pointer with the row's image and state, while records_ takes in the records themselves, so both
 * must change together. data() reads colours, font and text through the record and the rest from
 * the row entry. Records send no signals, so whoever changes one directly has to call RowChanged
 * for the views to repaint.
 */
#include "jobmanager/controls/CUIListModel.h"

#include <algorithm>

#include "jobmanager/controls/CUIStrListCtrlData.h"

namespace brisquel::controls {

CUIListModel::CUIListModel(QObject* parent) : QAbstractTableModel(parent) {}

CUIListModel::~CUIListModel() = default;

int CUIListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CUIListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

// Serves as the row check for the other methods: null means there is no such row.
CUIListCtrlData* CUIListModel::Record(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[static_cast<std::size_t>(row)].record;
}

std::string CUIListModel::CellText(int row, int column) const {
    const CUIListCtrlData* record = Record(row);
    if (!record) return {};
    // String records answer from their own texts, with an empty string for columns they lack.
    // Other records depend on textProvider_, and without one the cell is empty.
    if (const auto* text = dynamic_cast<const CUIStrListCtrlData*>(record)) {
        if (column < 0 || column >= text->ColumnCount()) return {};
        return text->GetText(column);
    }
    return textProvider_ ? textProvider_(row, column) : std::string();
}

QVariant CUIListModel::data(const QModelIndex& index, int role) const {
    const CUIListCtrlData* record = Record(index.row());
    if (!record) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QString::fromStdString(CellText(index.row(), column));
        case Qt::DecorationRole:
            if (column == 0 && row.image >= 0 && row.image < static_cast<int>(images_.size()))
                return images_[static_cast<std::size_t>(row.image)];
            return {};
        case Qt::ForegroundRole:
            // The clamp stays within the 50 text colours that every record has at least, so column
            // 60 reads cell 49.
            return record->TextColor(std::min(column, CUIListCtrlData::kMinCells - 1));
        case Qt::BackgroundRole:
            // Backgrounds exist only for the record's own columns, and there may be more headings
            // than that. The check avoids the out_of_range throw and leaves such cells to the
            // view's default.
            if (column < record->ColumnCount()) return record->BackgroundColor(column);
            return {};
        case Qt::FontRole: {
            const auto font = record->Font(std::min(column, CUIListCtrlData::kMinCells - 1));
            if (font) return *font;
            return {};
        }
        case NoteRole:
            if (const auto* text = dynamic_cast<const CUIStrListCtrlData*>(record))
                return QString::fromStdString(text->Note());
            return QString();
        case CutRole:
            return row.cut;
        case StateImageRole:
            return row.stateImage;
        case OverlayRole:
            return row.overlay;
        case RecordRole:
            // The bare address is valid only as long as the row's record exists.
            return QVariant::fromValue(reinterpret_cast<quintptr>(record));
        default:
            return {};
    }
}

QVariant CUIListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= headings_.size()) return {};
    return headings_[section];
}

bool CUIListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= headings_.size())
        return false;
    headings_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags CUIListModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the space outside the items, so drops are possible there too.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void CUIListModel::SetImages(std::vector<QIcon> images) {
    images_ = std::move(images);
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

int CUIListModel::AddImage(const QIcon& icon) {
    // Images are only appended here, so image numbers already given to rows keep their meaning.
    images_.push_back(icon);
    return static_cast<int>(images_.size()) - 1;
}

int CUIListModel::AppendRow(std::unique_ptr<CUIListCtrlData> record, int image) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    rows_.push_back(Row{records_.AddTail(std::move(record)), image});
    endInsertRows();
    return row;
}

bool CUIListModel::RemoveRow(int row) {
    if (row < 0 || row >= rowCount()) return false;
    beginRemoveRows({}, row, row);
    CUIListCtrlData* record = rows_[static_cast<std::size_t>(row)].record;
    // The row entry goes before the record, so no entry is left pointing to a deleted record. The
    // pointer is fetched first because the erase removes it.
    rows_.erase(rows_.begin() + row);
    records_.Remove(record);
    endRemoveRows();
    return true;
}

void CUIListModel::RemoveAllRows() {
    beginResetModel();
    rows_.clear();
    records_.RemoveAll();
    endResetModel();
}

void CUIListModel::SetRowImage(int row, int image) {
    if (!Record(row)) return;
    rows_[static_cast<std::size_t>(row)].image = image;
    RowChanged(row);
}

void CUIListModel::SetRowState(int row, bool cut, int stateImage, int overlay) {
    if (!Record(row)) return;
    Row& entry = rows_[static_cast<std::size_t>(row)];
    entry.cut = cut;
    entry.stateImage = stateImage;
    entry.overlay = overlay;
    RowChanged(row);
}

void CUIListModel::RowChanged(int row) {
    // Without columns there is no valid index to report, so no signal is sent.
    if (!Record(row) || columnCount() == 0) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void CUIListModel::SetHeadings(const QStringList& headings) {
    // A full reset, because the number of columns may change; views lose their selection with it.
    // AppendHeading announces an inserted column instead, which keeps it.
    beginResetModel();
    headings_ = headings;
    endResetModel();
}

void CUIListModel::AppendHeading(const QString& heading) {
    const int column = columnCount();
    beginInsertColumns({}, column, column);
    headings_.append(heading);
    endInsertColumns();
}

// Sorts stably, so rows that compare equal keep their order, and moves persistent indexes such as
// the selection along with their records. The predicate must be a strict ordering that is false
// for equal records.
void CUIListModel::SortRows(const std::function<bool(const CUIListCtrlData&, const CUIListCtrlData&)>& less) {
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<const CUIListCtrlData*> oldOrder;
    // The old order has to be copied before the sort, as the persistent indexes still hold old row
    // numbers.
    for (const Row& row : rows_) oldOrder.push_back(row.record);
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&](const Row& a, const Row& b) { return less(*a.record, *b.record); });
    QModelIndexList after;
    for (const QModelIndex& index : before) {
        const CUIListCtrlData* record = oldOrder[static_cast<std::size_t>(index.row())];
        // Finds the record's new row: if A, B, C becomes C, A, B, an index on row 0 moves to row
        // 1. The search needs no end check because sorting only reorders the records.
        int newRow = 0;
        while (rows_[static_cast<std::size_t>(newRow)].record != record) ++newRow;
        after.append(this->index(newRow, index.column()));
    }
    // Both lists match by position, and the change has to happen between the two layout signals.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

}  // namespace brisquel::controls
