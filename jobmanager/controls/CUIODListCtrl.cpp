#include "jobmanager/controls/CUIODListCtrl.h"

#include <QActionGroup>
#include <QApplication>
#include <QCollator>
#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "jobmanager/controls/CCF_RightMenu.h"
#include "jobmanager/controls/CCF_String.h"
#include "jobmanager/controls/CInPlaceEdit.h"
#include "jobmanager/controls/CListItemDelegate.h"
#include "jobmanager/controls/CLocaleInfo.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/CacheFormatObject.h"
#include "jobmanager/controls/DragImageBlock.h"
#include "jobmanager/controls/DropEffects.h"
#include "jobmanager/controls/ValueTexts.h"

namespace brisquel::controls {
namespace {

constexpr int kDefaultColumnWidth = 100;
constexpr std::size_t kMaxHeadings = 511;

QStringList SplitHeadings(const std::string& headings) {
    if (headings.empty()) return {};
    return QString::fromStdString(headings).split(QLatin1Char('|'));
}

Qt::DropActions ToDropActions(std::uint32_t effects) {
    Qt::DropActions actions;
    if (effects & kDropEffectCopy) actions |= Qt::CopyAction;
    if (effects & kDropEffectMove) actions |= Qt::MoveAction;
    if (effects & kDropEffectLink) actions |= Qt::LinkAction;
    return actions;
}

Qt::DropAction ToDropAction(std::uint32_t effect) {
    if (effect & kDropEffectMove) return Qt::MoveAction;
    if (effect & kDropEffectCopy) return Qt::CopyAction;
    if (effect & kDropEffectLink) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CUIODListCtrl::CUIODListCtrl(QWidget* parent, bool dragAndDrop)
    : QWidget(parent),
      model_(new CUIListModel(this)),
      stack_(new QStackedWidget(this)),
      table_(new QTableView(stack_)),
      icons_(new QListView(stack_)),
      header_(new CODHeaderCtrl(table_)),
      delegate_(new CListItemDelegate(this)),
      dragAndDrop_(dragAndDrop) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    table_->setHorizontalHeader(header_);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setStretchLastSection(false);
    header_->setDefaultSectionSize(kDefaultColumnWidth);
    header_->setMinimumSectionSize(0);
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    stack_->addWidget(table_);
    stack_->addWidget(icons_);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(table_), static_cast<QAbstractItemView*>(icons_)})
        SetUpView(view);
    // Both views show one selection, so switching the view type keeps it. The list view's
    // own selection model is its child and goes with it.
    icons_->setSelectionModel(table_->selectionModel());
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && table_->selectionModel()->isRowSelected(current.row(), {}))
                    OnSelChanged(current.row());
            });
    model_->SetTextProvider([this](int row, int column) { return OnGetDispInfo(row, column); });
    for (QWidget* viewport : {table_->viewport(), icons_->viewport()}) {
        auto* label = new QLabel(viewport);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        label->setAutoFillBackground(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->hide();
        emptyLabels_.push_back(label);
    }
    connect(model_, &QAbstractItemModel::rowsInserted, this, &CUIODListCtrl::UpdateEmptyText);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &CUIODListCtrl::UpdateEmptyText);
    connect(model_, &QAbstractItemModel::modelReset, this, &CUIODListCtrl::UpdateEmptyText);

    connect(header_, &QHeaderView::sectionClicked, this, &CUIODListCtrl::OnColumnClick);
    connect(header_, &QHeaderView::customContextMenuRequested, this, &CUIODListCtrl::OnHeaderContextMenu);
    connect(header_, &QHeaderView::sectionResized, this, &CUIODListCtrl::OnSectionResized);
    connect(table_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnDblClick(index.row()); });
    connect(icons_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnDblClick(index.row()); });
    ApplyLayout();
}

CUIODListCtrl::~CUIODListCtrl() {
    SaveState();
}

void CUIODListCtrl::SetUpView(QAbstractItemView* view) {
    view->setModel(model_);
    view->setItemDelegate(delegate_);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Drags are started and dropped by the list itself so that every drag carries its own
    // data and every drop is relayed.
    view->setDragEnabled(false);
    view->setAcceptDrops(false);
    view->viewport()->setAcceptDrops(dragAndDrop_);
    view->setMouseTracking(true);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

QAbstractItemView* CUIODListCtrl::CurrentView() const {
    return viewType_ == kReport ? static_cast<QAbstractItemView*>(table_)
                                : static_cast<QAbstractItemView*>(icons_);
}

settings::Key CUIODListCtrl::ProfileKey() const {
    return settings::Key(settings::Hive::User, ListProfileKeyPath(section_));
}

// ---- columns and initialisation

int CUIODListCtrl::InitListCtrl(std::string_view headings, std::optional<std::string_view> listName) {
    return InitListCtrl(std::vector<QIcon>{}, headings, listName);
}

int CUIODListCtrl::InitListCtrl(const std::vector<QIcon>& iconList, std::string_view headingsIn,
                                std::optional<std::string_view> listName) {
    if (listName) SetProfileName(*listName);
    std::size_t keep = std::min(headingsIn.size(), kMaxHeadings);
    while (keep < headingsIn.size() && keep > 0 &&
           (static_cast<unsigned char>(headingsIn[keep]) & 0xC0) == 0x80)
        --keep;
    const std::string headings(headingsIn.substr(0, keep));
    if (ColumnCount() > 0) {
        if (headings == headings_) return ColumnCount();
        DeleteAllItems();
        model_->SetHeadings({});
        widths_.clear();
        order_.clear();
        types_.clear();
    }
    if (!section_.empty()) {
        LoadState();
        if (!headings_.empty() && headings_ != headings) {
            // The stored layout belongs to other headings: replace it.
            headings_ = headings;
            widths_.clear();
            order_.clear();
            SaveState();
        }
    }
    for (const QIcon& icon : iconList) AddIcon(icon);
    const QStringList columns = SplitHeadings(headings);
    model_->SetHeadings(columns);
    headings_ = headings;
    if (!section_.empty()) {
        // Read back what is stored: the order and widths loaded above are applied below.
        ListLayout stored = CurrentLayout();
        if (LoadListLayout(ProfileKey(), stored) == 0) {
            stored.order.clear();
            stored.widths.clear();
        }
        order_ = stored.order;
        widths_ = stored.widths;
    }
    types_.assign(static_cast<std::size_t>(ColumnCount()), 0);
    ApplyLayout();
    ApplyColumnOrderAndWidths();
    // The first use of a list name creates its values.
    if (!section_.empty() && ProfileKey().GetDword("Columns").value_or(0) == 0) SaveState();
    return ColumnCount();
}

void CUIODListCtrl::SetProfileName(std::string_view listName) {
    if (!section_.empty()) SaveState();
    section_ = std::string(listName);
}

int CUIODListCtrl::AddColumn(std::string_view heading) {
    if (heading.find('|') != std::string_view::npos) return -1;
    const QString wanted = FromUtf8(heading);
    const QStringList columns = SplitHeadings(headings_);
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(wanted, Qt::CaseInsensitive) == 0) return i;
    model_->AppendHeading(wanted);
    headings_ = headings_.empty() && columns.isEmpty() ? std::string(heading)
                                                       : headings_ + "|" + std::string(heading);
    types_.resize(static_cast<std::size_t>(ColumnCount()), 0);
    if (!widths_.empty()) widths_.resize(static_cast<std::size_t>(ColumnCount()), kDefaultColumnWidth);
    if (!order_.empty()) order_.push_back(ColumnCount() - 1);
    SaveState();
    LoadState();
    return ColumnCount() - 1;
}

int CUIODListCtrl::AddIcon(const QIcon& icon, int) {
    if (icon.isNull()) return -1;
    return model_->AddImage(icon);
}

int CUIODListCtrl::ColumnType(int column) const {
    if (column < 0 || column >= static_cast<int>(types_.size())) return 0;
    return types_[static_cast<std::size_t>(column)];
}

// ---- rows

std::unique_ptr<CUIListCtrlData> CUIODListCtrl::CreateRowData(std::uintptr_t userData, int) {
    auto record = std::make_unique<CUIListCtrlData>(ColumnCount());
    record->SetUserData(userData);
    return record;
}

int CUIODListCtrl::AddItem(std::uintptr_t userData, int image) {
    if (ColumnCount() == 0) return 0;
    return model_->AppendRow(CreateRowData(userData, RowCount()), image);
}

int CUIODListCtrl::AddTextItem(int image) {
    return model_->AppendRow(std::make_unique<CUIStrListCtrlData>(ColumnCount()), image);
}

int CUIODListCtrl::SetItemText(int row, int column, std::string_view text, int type) {
    auto* record = dynamic_cast<CUIStrListCtrlData*>(model_->Record(row));
    if (!record) return 0;
    if (column >= 0 && column < ColumnCount()) types_[static_cast<std::size_t>(column)] = type;
    std::string value(text);
    const CLocaleInfo& locale = CLocaleInfo::GetLocale();
    if (type == 3 || type == 7) FormatThousands(value, locale.Symbols());
    if (type == 4 || type == 8) FormatDuration(value, locale.DecimalSeparator());
    const int held = record->SetText(column, value);
    model_->RowChanged(row);
    return held;
}

int CUIODListCtrl::SetItemText(int row, int column, int value, int type) {
    return SetItemText(row, column, std::to_string(value), type);
}

int CUIODListCtrl::SetItemText(int row, int column, double value, int type) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.32g", value);
    return SetItemText(row, column, std::string_view(buffer), type);
}

int CUIODListCtrl::SetItemText(int row, int column, const QDateTime& value, int type) {
    const int held = SetItemText(row, column, CLocaleInfo::GetLocale().FormatDateTime(value), type);
    if (auto* record = dynamic_cast<CUIStrListCtrlData*>(model_->Record(row)); record && value.isValid())
        record->SetTime(column, value.toMSecsSinceEpoch());
    return held;
}

std::string CUIODListCtrl::GetItemText(int row, int column) const {
    return model_->CellText(row, column);
}

std::string CUIODListCtrl::OnGetDispInfo(int, int) const {
    return {};
}

void CUIODListCtrl::SetItemNote(int row, std::string_view note) {
    if (auto* record = dynamic_cast<CUIStrListCtrlData*>(model_->Record(row))) {
        record->SetNote(note);
        model_->RowChanged(row);
        table_->resizeRowToContents(row);
    }
}

void CUIODListCtrl::SetItemImage(int row, int image) {
    model_->SetRowImage(row, image);
}

void CUIODListCtrl::SetItemState(int row, bool cut, int stateImage, int overlay) {
    model_->SetRowState(row, cut, stateImage, overlay);
}

std::uintptr_t CUIODListCtrl::GetItemUserData(int row) const {
    const CUIListCtrlData* record = model_->Record(row);
    return record ? record->UserData() : 0;
}

void CUIODListCtrl::SetItemUserData(int row, std::uintptr_t data) {
    if (CUIListCtrlData* record = model_->Record(row)) record->SetUserData(data);
}

void CUIODListCtrl::SetCellTextColor(int row, int column, const QColor& colour) {
    if (CUIListCtrlData* record = model_->Record(row)) {
        record->SetTextColor(colour, column);
        model_->RowChanged(row);
    }
}

void CUIODListCtrl::ResetCellTextColor(int row, int column) {
    SetCellTextColor(row, column, palette().color(QPalette::Text));
}

void CUIODListCtrl::SetCellValue(int row, int column, std::uint32_t value) {
    CUIListCtrlData* record = model_->Record(row);
    if (!record) return;
    if (CellDrawer* drawer = record->DrawingObject(column)) {
        drawer->SetValue(value);
        model_->RowChanged(row);
    }
}

void CUIODListCtrl::SetRowFont(int row, const QFont& font) {
    if (CUIListCtrlData* record = model_->Record(row)) {
        record->SetFont(font, -1);
        model_->RowChanged(row);
    }
}

void CUIODListCtrl::SetCellFont(int row, int column, const QFont& font) {
    if (CUIListCtrlData* record = model_->Record(row)) {
        record->SetCellFont(column, font);
        model_->RowChanged(row);
    }
}

void CUIODListCtrl::SetRowBold(int row, bool bold) {
    CUIListCtrlData* record = model_->Record(row);
    if (!record) return;
    if (!record->HasFont(-1)) record->SetFont(font(), -1);
    QFont changed = record->Font(0).value_or(font());
    changed.setWeight(bold ? QFont::Bold : QFont::Normal);
    record->SetFont(changed, -1);
    model_->RowChanged(row);
}

void CUIODListCtrl::SetCellBold(int row, int column, bool bold) {
    CUIListCtrlData* record = model_->Record(row);
    if (!record) return;
    QFont changed = record->Font(column).value_or(font());
    changed.setWeight(bold ? QFont::Bold : QFont::Normal);
    record->SetCellFont(column, changed);
    model_->RowChanged(row);
}

void CUIODListCtrl::SetColumnFormat(int column, Qt::Alignment alignment) {
    if (column < 0) return;
    if (static_cast<int>(alignments_.size()) <= column)
        alignments_.resize(static_cast<std::size_t>(column) + 1, Qt::AlignLeft);
    alignments_[static_cast<std::size_t>(column)] = alignment;
    delegate_->SetColumnAlignment(alignments_);
    CurrentView()->viewport()->update();
}

bool CUIODListCtrl::DeleteItem(int row) {
    return model_->RemoveRow(row);
}

void CUIODListCtrl::DeleteAllItems() {
    OnDeleteAllItems();
    model_->RemoveAllRows();
}

void CUIODListCtrl::SelectItem(int row) {
    QAbstractItemView* view = CurrentView();
    const QModelIndex index = model_->index(row, 0);
    if (!index.isValid()) return;
    view->selectionModel()->setCurrentIndex(index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<int> CUIODListCtrl::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : CurrentView()->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Rows selected cell by cell (row selection off) count once.
    if (rows.empty())
        for (const QModelIndex& index : CurrentView()->selectionModel()->selectedIndexes())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int CUIODListCtrl::FirstSelectedRow() const {
    const auto rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

// ---- layout

ListLayout CUIODListCtrl::CurrentLayout() const {
    ListLayout layout;
    layout.headings = headings_;
    layout.style = style_;
    layout.rowSelection = rowSelection_ ? 1 : 0;
    layout.viewType = viewType_;
    layout.columnSizing = columnSizing_ ? 1 : 0;
    layout.sortColumn = sortColumn_;
    for (int visual = 0; visual < ColumnCount(); ++visual)
        layout.order.push_back(header_->logicalIndex(visual));
    layout.widths = widths_;
    return layout;
}

void CUIODListCtrl::SaveState() {
    if (section_.empty()) return;
    settings::Key key = ProfileKey();
    SaveListLayout(key, CurrentLayout(), ColumnCount());
}

void CUIODListCtrl::LoadState() {
    if (section_.empty()) return;
    ListLayout layout = CurrentLayout();
    layout.order = order_;
    const int columns = LoadListLayout(ProfileKey(), layout);
    headings_ = layout.headings;
    style_ = layout.style;
    rowSelection_ = layout.rowSelection != 0;
    viewType_ = layout.viewType & 3;
    columnSizing_ = layout.columnSizing != 0;
    sortColumn_ = layout.sortColumn;
    if (columns != 0) {
        order_ = layout.order;
        widths_ = layout.widths;
    }
}

void CUIODListCtrl::StoreLayout(archive::Writer& writer) const {
    StoreListLayout(writer, CurrentLayout());
}

bool CUIODListCtrl::LoadLayout(archive::Reader& reader) {
    ListLayout layout;
    if (!LoadListLayout(reader, layout)) return false;
    // The columns come from the archived headings; the archived order and widths apply.
    const std::string headings = layout.headings;
    const std::string section = section_;
    section_.clear();
    InitListCtrl(headings);
    section_ = section;
    style_ = layout.style;
    rowSelection_ = layout.rowSelection != 0;
    viewType_ = layout.viewType & 3;
    columnSizing_ = layout.columnSizing != 0;
    order_ = layout.order;
    widths_ = layout.widths;
    ApplyLayout();
    ApplyColumnOrderAndWidths();
    return true;
}

void CUIODListCtrl::ApplyLayout() {
    table_->setShowGrid(style_ & kGridLines);
    header_->setSectionsMovable(style_ & kColumnOrdering);
    header_->setSectionResizeMode(columnSizing_ ? QHeaderView::Interactive : QHeaderView::Fixed);
    table_->setSelectionBehavior(rowSelection_ || (style_ & kFullRowSelect) ? QAbstractItemView::SelectRows
                                                                            : QAbstractItemView::SelectItems);
    ApplyViewType();
}

void CUIODListCtrl::ApplyViewType() {
    switch (viewType_) {
        case kReport:
            stack_->setCurrentWidget(table_);
            return;
        case kIcon:
            icons_->setViewMode(QListView::IconMode);
            icons_->setIconSize(QSize(32, 32));
            break;
        case kSmallIcon:
            icons_->setViewMode(QListView::ListMode);
            icons_->setFlow(QListView::LeftToRight);
            icons_->setWrapping(true);
            icons_->setIconSize(QSize(16, 16));
            break;
        default:
            icons_->setViewMode(QListView::ListMode);
            icons_->setFlow(QListView::TopToBottom);
            icons_->setWrapping(true);
            icons_->setIconSize(QSize(16, 16));
            break;
    }
    stack_->setCurrentWidget(icons_);
}

void CUIODListCtrl::ApplyColumnOrderAndWidths() {
    applying_ = true;
    const int columns = ColumnCount();
    if (static_cast<int>(order_.size()) == columns) {
        std::vector<int> seen(static_cast<std::size_t>(columns), 0);
        bool valid = true;
        for (int column : order_)
            valid = valid && column >= 0 && column < columns && !seen[static_cast<std::size_t>(column)]++;
        if (valid)
            for (int visual = 0; visual < columns; ++visual)
                header_->moveSection(header_->visualIndex(order_[static_cast<std::size_t>(visual)]), visual);
    }
    if (widths_.empty()) {
        for (int column = 0; column < columns; ++column) widths_.push_back(header_->sectionSize(column));
    } else {
        widths_.resize(static_cast<std::size_t>(columns), kDefaultColumnWidth);
        for (int column = 0; column < columns; ++column) {
            const int width = widths_[static_cast<std::size_t>(column)] & 0xFFFF;
            if (width != 0) header_->resizeSection(column, width);
        }
    }
    applying_ = false;
}

void CUIODListCtrl::SetViewType(std::uint32_t type) {
    viewType_ = type & 3;
    ApplyViewType();
    SaveState();
}

void CUIODListCtrl::SetExStyleBit(std::uint32_t bit, bool on) {
    style_ = on ? (style_ | bit) : (style_ & ~bit);
    ApplyLayout();
    SaveState();
}

void CUIODListCtrl::SetRowSelection(bool on) {
    rowSelection_ = on;
    // Rows are drawn by the list's delegate, so the view's own full-row bit follows.
    style_ = on ? (style_ | kFullRowSelect) : (style_ & ~kFullRowSelect);
    ApplyLayout();
    SaveState();
}

void CUIODListCtrl::SetColumnSizing(bool on) {
    columnSizing_ = on;
    ApplyLayout();
    SaveState();
}

void CUIODListCtrl::SetLabelEditing(bool allowed, bool editLabelsStyle) {
    labelEditing_ = allowed;
    editLabelsStyle_ = editLabelsStyle;
}

void CUIODListCtrl::SetItemMenus(QMenu* itemMenu, QMenu* multiItemMenu) {
    itemMenu_ = itemMenu;
    multiItemMenu_ = multiItemMenu;
}

void CUIODListCtrl::OnSectionResized(int column, int, int newSize) {
    if (applying_ || !columnSizing_) return;
    if (column >= 0 && column < static_cast<int>(widths_.size()) && newSize != 0)
        widths_[static_cast<std::size_t>(column)] = newSize;
    QCoreApplication::postEvent(this, new ListNotifyEvent(UWM_COLUMN_WIDTH, 0, column));
}

// ---- sorting

CUIODListCtrl::RowCompare CUIODListCtrl::GetCompareFunction() const {
    auto collator = std::make_shared<QCollator>(QLocale());
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    const TextCompare text = [collator](std::string_view a, std::string_view b) {
        return collator->compare(FromUtf8(a), FromUtf8(b));
    };
    const TimeParse time = [](std::string_view value) -> std::optional<std::int64_t> {
        const auto parsed = CLocaleInfo::GetLocale().ParseDateTime(value);
        if (!parsed) return std::nullopt;
        return parsed->toMSecsSinceEpoch();
    };
    return
        [text, time](const CUIListCtrlData& a, const CUIListCtrlData& b, const CUIODListCtrlSortInfo& info) {
            // A row whose record holds no text for the column sorts as an empty cell, so the
            // order stays consistent whatever records the list mixes.
            const auto cell = [&info](const CUIListCtrlData& record) -> SortCell {
                const auto* texts = dynamic_cast<const CUIStrListCtrlData*>(&record);
                if (!texts || info.column < 0 || info.column >= texts->ColumnCount()) return {};
                return {texts->GetText(info.column), texts->GetTime(info.column)};
            };
            return CompareCells(cell(a), cell(b), info, text, time);
        };
}

void CUIODListCtrl::OnColumnClick(int column) {
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    Sort();
    const int first = FirstSelectedRow();
    if (first >= 0) CurrentView()->scrollTo(model_->index(first, 0));
}

void CUIODListCtrl::Sort() {
    header_->SetSortImage(sortColumn_, sortAscending_);
    const CUIODListCtrlSortInfo info{sortAscending_, sortColumn_, ColumnType(sortColumn_)};
    const RowCompare compare = GetCompareFunction();
    model_->SortRows(
        [&](const CUIListCtrlData& a, const CUIListCtrlData& b) { return compare(a, b, info) < 0; });
}

// ---- hit tests, editing, tips

int CUIODListCtrl::RowAt(QPoint viewportPoint) const {
    return CurrentView()->indexAt(viewportPoint).row();
}

int CUIODListCtrl::HitTestEx(QPoint point, int* column) const {
    if (viewType_ != kReport) return RowAt(icons_->viewport()->mapFrom(this, point));
    // Points are in the list's own coordinates: the header lies above the viewport.
    const QPoint inViewport = table_->viewport()->mapFrom(this, point);
    if (inViewport.y() < 0 && point.y() >= 0) return -2;
    const QModelIndex index = table_->indexAt(inViewport);
    if (!index.isValid()) return -1;
    if (column) *column = index.column();
    return index.row();
}

int CUIODListCtrl::CellFromPoint(QPoint point, QRect* cell, int* column) const {
    if (viewType_ != kReport) return -1;
    const QModelIndex index = table_->indexAt(point);
    if (!index.isValid()) return -1;
    if (column) *column = index.column();
    if (cell) {
        QRect rect = table_->visualRect(index);
        rect.setRight(std::min(rect.right(), table_->viewport()->width() - 1));
        *cell = rect;
    }
    return index.row();
}

bool CUIODListCtrl::EditCell(int row, int column) {
    if (!labelEditing_ || !editLabelsStyle_ || viewType_ != kReport) return false;
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return false;
    const int width = header_->sectionSize(column);
    if (width < 5 || header_->isSectionHidden(column)) return false;
    table_->scrollTo(model_->index(row, column));
    QRect rect = table_->visualRect(model_->index(row, column));
    const int clientWidth = table_->viewport()->width();
    if (rect.left() < 0 || rect.left() > clientWidth) {
        table_->horizontalScrollBar()->setValue(table_->horizontalScrollBar()->value() + rect.left());
        rect = table_->visualRect(model_->index(row, column));
    }
    const int left = rect.left() + 4;
    const int right = std::min(rect.left() + width - 3, clientWidth);
    auto* editor = new CInPlaceEdit(row, column, FromUtf8(GetItemText(row, column)), table_->viewport());
    const QVariant alignment = model_->index(row, column).data(Qt::TextAlignmentRole);
    if (alignment.isValid()) editor->setAlignment(Qt::Alignment(alignment.toInt()));
    editor->setGeometry(left, rect.top(), std::max(right - left, 1), rect.height());
    connect(editor, &CInPlaceEdit::EditEnded, this, &CUIODListCtrl::OnEndLabelEdit);
    editor->show();
    editor->setFocus();
    return true;
}

void CUIODListCtrl::EditHeader(int column) {
    int left = 0;
    for (int visual = 0; visual < header_->visualIndex(column); ++visual) {
        const int logical = header_->logicalIndex(visual);
        left += logical < static_cast<int>(widths_.size()) ? widths_[static_cast<std::size_t>(logical)] : 0;
    }
    left -= header_->offset();
    const QString text = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    auto* editor = new CInPlaceEdit(-1, column, text, header_);
    editor->setGeometry(left, 0, header_->sectionSize(column),
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    connect(editor, &CInPlaceEdit::EditEnded, this, &CUIODListCtrl::OnEndLabelEdit);
    editor->show();
    editor->setFocus();
}

void CUIODListCtrl::ReplaceHeading(int column, const QString& heading) {
    QStringList columns = SplitHeadings(headings_);
    if (column < 0 || column >= columns.size()) return;
    columns[column] = heading;
    headings_ = columns.join(QLatin1Char('|')).toStdString();
    model_->setHeaderData(column, Qt::Horizontal, heading, Qt::DisplayRole);
}

void CUIODListCtrl::OnEndLabelEdit(int row, int column, const std::optional<QString>& text) {
    if (!text) return;
    const std::string value = text->toStdString();
    if (row == -1) {
        // A heading with "|" would split into two columns the next time the layout loads.
        if (value.find('|') != std::string::npos) return;
        if (CanRenameItem(-1, column, value)) ReplaceHeading(column, *text);
        return;
    }
    if (CanRenameItem(row, column, value)) SetItemText(row, column, value, 0);
}

QString CUIODListCtrl::ToolTipText(int row, int column) const {
    return FromUtf8(GetItemText(row, column)).left(kMaxTipLength);
}

bool CUIODListCtrl::HandleToolTip(QWidget* viewport, QHelpEvent* help) {
    QRect cell;
    int column = -1;
    const int row = CellFromPoint(help->pos(), &cell, &column);
    if (row < 0) {
        QToolTip::hideText();
        return true;
    }
    const QString text = FromUtf8(GetItemText(row, column));
    if (viewport->fontMetrics().horizontalAdvance(text) - 10 < cell.width()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(help->globalPos(), ToolTipText(row, column), viewport, cell, 10000);
    return true;
}

// ---- menus

void CUIODListCtrl::TrackPopup(QMenu& menu, QPoint globalPos) {
    menu.exec(globalPos);
}

bool CUIODListCtrl::ShowItemMenu(int row, int column, QPoint globalPos) {
    const int selected = static_cast<int>(SelectedRows().size());
    QMenu* menu = selected >= 2 ? multiItemMenu_.data() : itemMenu_.data();
    if (menu && row != -1 && column == 0) {
        TrackPopup(*menu, globalPos);
        return true;
    }
    return selected >= 2;
}

void CUIODListCtrl::ShowContextMenu(int row, int column, QPoint globalPos) {
    viewMenuPoint_ = QPoint();
    if (ShowItemMenu(row, column, globalPos)) return;
    viewMenuPoint_ = globalPos;
    auto menu = CreateViewMenu();
    TrackPopup(*menu, globalPos);
}

std::unique_ptr<QMenu> CUIODListCtrl::CreateViewMenu() {
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](const QString& text, int command) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        return action;
    };
    auto* views = new QActionGroup(menu.get());
    const std::pair<const char*, int> viewCommands[] = {{"&List", kCmdList},
                                                        {"&Details", kCmdDetails},
                                                        {"&Small Icons", kCmdSmallIcons},
                                                        {"&Large Icons", kCmdLargeIcons}};
    const int checkedView[] = {kCmdLargeIcons, kCmdDetails, kCmdSmallIcons, kCmdList};
    for (const auto& [text, command] : viewCommands) {
        QAction* action = add(QString::fromLatin1(text), command);
        action->setCheckable(true);
        action->setChecked(checkedView[viewType_ & 3] == command);
        views->addAction(action);
    }
    menu->addSeparator();
    const bool report = viewType_ == kReport;
    struct Toggle {
        const char* text;
        int command;
        bool checked;
    };
    const Toggle toggles[] = {
        {"&Grid Lines", kCmdGridLines, (style_ & kGridLines) != 0},
        {"&Hot Tracking", kCmdHotTracking, (style_ & kHotTracking) != 0},
        {"&Full Row Selection", kCmdFullRowSelection, rowSelection_},
        {"&Column Sizing", kCmdColumnSizing, columnSizing_},
        {"Column &Ordering", kCmdColumnOrdering, (style_ & kColumnOrdering) != 0},
    };
    for (const Toggle& toggle : toggles) {
        QAction* action = add(QString::fromLatin1(toggle.text), toggle.command);
        action->setCheckable(true);
        action->setChecked(toggle.checked);
        if (!report && toggle.command != kCmdHotTracking) action->setEnabled(false);
    }
    menu->addSeparator();
    QAction* rename = add(QStringLiteral("&Rename"), kCmdRename);
    rename->setEnabled(report && labelEditing_ && editLabelsStyle_);
    return menu;
}

std::unique_ptr<QMenu> CUIODListCtrl::CreateHeaderMenu(int column) {
    auto menu = std::make_unique<QMenu>(this);
    const std::pair<const char*, int> commands[] = {
        {"&Delete", kCmdHeaderDelete}, {"&Rename", kCmdHeaderRename}, {"Reset &Header", kCmdResetHeader}};
    for (const auto& [text, command] : commands) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(command);
        if (column < 0 && command != kCmdHeaderDelete) action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, command = command] { OnCommand(command); });
    }
    return menu;
}

void CUIODListCtrl::OnHeaderContextMenu(QPoint point) {
    headerMenuColumn_ = header_->logicalIndexAt(point);
    auto menu = CreateHeaderMenu(headerMenuColumn_);
    TrackPopup(*menu, header_->mapToGlobal(point));
}

void CUIODListCtrl::OnCommand(int command) {
    switch (command) {
        case kCmdLargeIcons:
            SetViewType(kIcon);
            return;
        case kCmdDetails:
            SetViewType(kReport);
            return;
        case kCmdSmallIcons:
            SetViewType(kSmallIcon);
            return;
        case kCmdList:
            SetViewType(kList);
            return;
        case kCmdGridLines:
            SetExStyleBit(kGridLines, !(style_ & kGridLines));
            return;
        case kCmdHotTracking:
            SetExStyleBit(kHotTracking, !(style_ & kHotTracking));
            return;
        case kCmdCheckBoxes:
            SetExStyleBit(kCheckBoxes, !(style_ & kCheckBoxes));
            return;
        case kCmdColumnOrdering:
            SetExStyleBit(kColumnOrdering, !(style_ & kColumnOrdering));
            return;
        case kCmdFullRowSelection:
            SetRowSelection(!rowSelection_);
            return;
        case kCmdColumnSizing:
            SetColumnSizing(!columnSizing_);
            return;
        case kCmdRename: {
            int column = -1;
            const QPoint point = mapFromGlobal(viewMenuPoint_);
            const int row = HitTestEx(point, &column);
            if (row >= 0 && column >= 1 && CurrentView()->currentIndex().row() == row) EditCell(row, column);
            return;
        }
        case kCmdHeaderDelete: {
            const int column = headerMenuColumn_;
            headerMenuColumn_ = -1;
            if (column < 0 || column >= ColumnCount()) return;
            const int width = header_->sectionSize(column);
            if (width != 0 && column < static_cast<int>(widths_.size()))
                widths_[static_cast<std::size_t>(column)] = width;
            applying_ = true;
            header_->resizeSection(column, 0);
            applying_ = false;
            return;
        }
        case kCmdResetHeader:
            headerMenuColumn_ = -1;
            applying_ = true;
            for (int column = 0; column < std::min(ColumnCount(), static_cast<int>(widths_.size())); ++column)
                header_->resizeSection(column, widths_[static_cast<std::size_t>(column)]);
            applying_ = false;
            return;
        case kCmdHeaderRename: {
            const int column = headerMenuColumn_;
            headerMenuColumn_ = -1;
            if (column >= 0 && column < ColumnCount()) EditHeader(column);
            return;
        }
        default:
            return;
    }
}

// ---- keys

bool CUIODListCtrl::HandleKey(QKeyEvent* key) {
    int message = 0;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
        case Qt::Key_F10:
            if (modifiers & Qt::ShiftModifier) message = UWM_KEY_CONTEXTMENU;
            break;
        case Qt::Key_Backspace:
            message = UWM_KEY_BACK;
            break;
        case Qt::Key_F2:
            message = UWM_KEY_RENAME;
            break;
        case Qt::Key_F5:
            message = UWM_KEY_REFRESH;
            break;
        case Qt::Key_Delete:
            message = UWM_KEY_DELETE;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (modifiers & Qt::AltModifier)
                message = UWM_KEY_PROPERTIES;
            else
                OnReturn(FirstSelectedRow());
            break;
        default:
            break;
    }
    if (message == 0) return false;
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(message)));
    return true;
}

void CUIODListCtrl::HandleKeyMessage(int type) {
    const int first = FirstSelectedRow();
    switch (type) {
        case UWM_KEY_CONTEXTMENU: {
            // At the row, or at the list's own top-left corner when none is selected.
            QAbstractItemView* view = CurrentView();
            const QPoint at =
                first >= 0
                    ? view->viewport()->mapToGlobal(view->visualRect(model_->index(first, 0)).topLeft())
                    : mapToGlobal(QPoint(0, 0));
            ShowContextMenu(first, 0, at);
            return;
        }
        case UWM_KEY_BACK:
            OnBackspace(first);
            return;
        case UWM_KEY_RENAME:
            if (first >= 0) EditCell(first, 0);
            return;
        case UWM_KEY_REFRESH:
            OnRefresh();
            return;
        case UWM_KEY_PROPERTIES:
            for (int row : SelectedRows()) OnProperties(row);
            return;
        case UWM_KEY_DELETE:
            DeleteSelected();
            return;
        default:
            return;
    }
}

void CUIODListCtrl::DeleteSelected() {
    QItemSelectionModel* selection = CurrentView()->selectionModel();
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) return;
    for (int row : selected)
        if (CUIListCtrlData* record = model_->Record(row); record && CanDeleteItem(row))
            record->SetDeleteMark(true);
    for (;;) {
        const std::vector<int> rows = SelectedRows();
        if (rows.empty() || RowCount() == 0) break;
        const int row = rows.front();
        const CUIListCtrlData* record = model_->Record(row);
        if (!record || !record->DeleteMark() || !DeleteItem(row))
            selection->select(model_->index(row, 0),
                              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    if (RowCount() > 0) {
        const int row = std::min(selected.back(), RowCount() - 1);
        CurrentView()->scrollTo(model_->index(row, 0));
        selection->setCurrentIndex(model_->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// ---- drag and drop

std::unique_ptr<QMimeData> CUIODListCtrl::MakeDragData(const std::vector<int>& rows, bool rightButton) const {
    auto data = std::make_unique<QMimeData>();
    QAbstractItemView* view = CurrentView();
    const QRect visible = view->viewport()->rect();
    DragImageBlock block;
    block.viewType = viewType_;
    QStringList texts;
    for (int row : rows) {
        const QRect label = view->visualRect(model_->index(row, 0));
        texts.append(FromUtf8(GetItemText(row, 0)));
        if (label.top() < visible.top() || label.top() > visible.bottom()) continue;
        const QRect icon(label.left(), label.top(), 16, 16);
        DragImageRow record;
        record.label = {label.left(), label.top(), label.right() + 1, label.bottom() + 1};
        record.icon = {icon.left(), icon.top(), icon.right() + 1, icon.bottom() + 1};
        record.startX = pressPoint_.x();
        record.startY = pressPoint_.y();
        block.tail[3] += record.icon.bottom;
        block.rows.push_back(record);
    }
    if (!block.rows.empty()) {
        block.tail[0] = block.rows.front().icon.left;
        block.tail[1] = block.rows.front().label.right + block.rows.front().icon.right;
        block.tail[2] = block.rows.front().icon.top;
    }
    if (!rows.empty())
        CacheFormatObject(*data, CCF_String(texts.front().toStdString()), CWDClipboardData::kText);
    const auto bytes = block.Write();
    data->setData(
        QString::fromLatin1(CWDClipboardData::kImageFormat.data(),
                            static_cast<qsizetype>(CWDClipboardData::kImageFormat.size())),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    CacheFormatObject(*data, CCF_RightMenu(rightButton), CWDClipboardData::kRightMenu);
    // Other Linux programs take the row texts as plain text.
    data->setText(texts.join(QLatin1Char('\n')));
    return data;
}

void CUIODListCtrl::StartDrag(bool rightButton) {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    std::unique_ptr<QMimeData> data = MakeDragData(rows, rightButton);
    ListBeginDragEvent begin(rows, *data);
    std::uint32_t effects = 0;
    if (QCoreApplication::sendEvent(this, &begin) && begin.effects != 0) {
        effects = begin.effects;
    } else if (parentWidget()) {
        begin.effects = 0;
        if (QCoreApplication::sendEvent(parentWidget(), &begin)) effects = begin.effects;
    }
    if (effects == 0) return;
    RunDrag(std::move(data), effects);
}

void CUIODListCtrl::RunDrag(std::unique_ptr<QMimeData> data, std::uint32_t effects) {
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->exec(ToDropActions(effects));
}

bool CUIODListCtrl::RelayDrag(ListMessage message, CDD_OleDropTargetInfo& info) {
    ListDragEvent relayed(message, info);
    if (QCoreApplication::sendEvent(this, &relayed)) return true;
    ListDragEvent toParent(message, info);
    return parentWidget() && QCoreApplication::sendEvent(parentWidget(), &toParent);
}

std::uint32_t CUIODListCtrl::OnDragOver(CDD_OleDropTargetInfo& info) {
    info.listRow = RowAt(info.point);
    dragOverRow_ = info.listRow;
    return RelayDrag(UWM_DD_DRAGOVER, info) ? info.dropEffect : 0;
}

std::intptr_t CUIODListCtrl::NotifyParent(std::intptr_t wParam, std::intptr_t lParam) {
    if (!parentWidget()) return 0;
    ListNotifyEvent notify(UWM_NOTIFY_PARENT, wParam, lParam);
    QCoreApplication::sendEvent(parentWidget(), &notify);
    return notify.answer;
}

// ---- events

bool CUIODListCtrl::event(QEvent* event) {
    const int type = event->type();
    switch (type) {
        case UWM_KEY_CONTEXTMENU:
        case UWM_KEY_BACK:
        case UWM_KEY_RENAME:
        case UWM_KEY_REFRESH:
        case UWM_KEY_DELETE:
        case UWM_KEY_PROPERTIES:
            HandleKeyMessage(type);
            return true;
        case UWM_COLUMN_WIDTH: {
            const auto column = static_cast<int>(static_cast<ListNotifyEvent*>(event)->lParam);
            if (column >= 0 && column < static_cast<int>(widths_.size()) && header_->sectionSize(column) != 0)
                widths_[static_cast<std::size_t>(column)] = header_->sectionSize(column);
            if (parentWidget()) {
                ListNotifyEvent changed(UWM_COLUMN_WIDTH_CHANGED, reinterpret_cast<std::intptr_t>(this),
                                        column);
                QCoreApplication::sendEvent(parentWidget(), &changed);
            }
            return true;
        }
        case UWM_DD_DRAGENTER:
        case UWM_DD_DRAGLEAVE:
        case UWM_DD_DROP:
        case UWM_DD_DRAGOVER: {
            if (!dragAndDrop_) return true;
            CDD_OleDropTargetInfo& info = static_cast<ListDragEvent*>(event)->Info();
            if (type == UWM_DD_DRAGENTER) return OnDragEnter(info);
            if (type == UWM_DD_DRAGLEAVE) return OnDragLeave(info);
            if (type == UWM_DD_DROP) return OnDrop(info);
            return OnDragOverHook(info);
        }
        case UWM_DD_BEGINDRAG: {
            auto* begin = static_cast<ListBeginDragEvent*>(event);
            if (!dragAndDrop_) {
                begin->effects = 1;
                return true;
            }
            begin->effects = GetDragEffects(begin->Rows(), begin->Data());
            return begin->effects != 0;
        }
        default:
            return QWidget::event(event);
    }
}

bool CUIODListCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ || watched == icons_) {
        if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event))) return true;
        return false;
    }
    if (watched == table_->viewport() || watched == icons_->viewport())
        return HandleViewportEvent(static_cast<QWidget*>(watched), event);
    return false;
}

bool CUIODListCtrl::HandleViewportEvent(QWidget* viewport, QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            if (!toolTips_) return false;
            return HandleToolTip(viewport, static_cast<QHelpEvent*>(event));
        case QEvent::ContextMenu: {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            const QModelIndex index = CurrentView()->indexAt(menuEvent->pos());
            ShowContextMenu(index.row(), index.isValid() ? index.column() : 0, menuEvent->globalPos());
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            pressPoint_ = mouse->position().toPoint();
            const QModelIndex index = CurrentView()->indexAt(pressPoint_);
            const bool onSelected = index.isValid() && CurrentView()->selectionModel()->isSelected(index);
            pressButton_ = onSelected || mouse->button() == Qt::RightButton ? mouse->button() : Qt::NoButton;
            // A right press on an unselected row selects it, as a left one does.
            if (mouse->button() == Qt::RightButton && index.isValid() && !onSelected) SelectItem(index.row());
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!dragAndDrop_ || pressButton_ == Qt::NoButton || !(mouse->buttons() & pressButton_))
                return false;
            if ((mouse->position().toPoint() - pressPoint_).manhattanLength() <
                QApplication::startDragDistance())
                return false;
            const bool right = pressButton_ == Qt::RightButton;
            pressButton_ = Qt::NoButton;
            StartDrag(right);
            return true;
        }
        case QEvent::MouseButtonRelease:
            pressButton_ = Qt::NoButton;
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            CDD_OleDropTargetInfo info;
            info.window = this;
            info.point = drop->position().toPoint();
            info.data = drop->mimeData();
            info.modifiers = drop->modifiers();
            info.buttons = drop->buttons();
            info.listRow = RowAt(info.point);
            std::uint32_t effect = 0;
            if (event->type() == QEvent::DragEnter) {
                effect = RelayDrag(UWM_DD_DRAGENTER, info) ? info.dropEffect : 0;
                // Over the list the drag-over answer decides; enter only has to be accepted.
                drop->acceptProposedAction();
                if (effect == 0) effect = OnDragOver(info);
            } else if (event->type() == QEvent::DragMove) {
                effect = OnDragOver(info);
            } else {
                if (acceptFiles_ && info.data && info.data->hasUrls())
                    for (const QUrl& url : info.data->urls())
                        if (url.isLocalFile()) OnDropFile(info.listRow, url.toLocalFile().toStdString());
                effect = RelayDrag(UWM_DD_DROP, info) ? info.dropEffect : 0;
            }
            const Qt::DropAction action = ToDropAction(effect);
            if (action == Qt::IgnoreAction) {
                if (event->type() != QEvent::DragEnter) drop->ignore();
            } else {
                drop->setDropAction(action);
                drop->accept();
            }
            return true;
        }
        case QEvent::DragLeave: {
            CDD_OleDropTargetInfo info;
            info.window = this;
            RelayDrag(UWM_DD_DRAGLEAVE, info);
            return true;
        }
        case QEvent::Resize:
            UpdateEmptyText();
            return false;
        default:
            return false;
    }
}

void CUIODListCtrl::SetEmptyText(const QString& text) {
    emptyText_ = text;
    UpdateEmptyText();
}

void CUIODListCtrl::UpdateEmptyText() {
    // The text stands in a label over the viewport, 10 pixels below the header, while the
    // list has no rows.
    for (std::size_t i = 0; i < emptyLabels_.size(); ++i) {
        QLabel* label = emptyLabels_[i];
        QWidget* viewport = i == 0 ? table_->viewport() : icons_->viewport();
        label->setText(emptyText_);
        label->setGeometry(viewport->rect().adjusted(0, 10, 0, 0));
        label->setVisible(RowCount() == 0 && !emptyText_.isEmpty());
    }
}

}  // namespace brisquel::controls
