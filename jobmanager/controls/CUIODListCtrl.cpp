/*
 * Runs a multi-column list widget whose rows live in one model that a table view and an icon view
 * both show. Callers set up columns through InitListCtrl, then add rows and write cells, and each
 * cell change ends in RowChanged so that the views repaint. Layout settings take two steps:
 * members such as style_, order_ and widths_ are changed first, then the Apply methods push them
 * into the widgets. SaveState and LoadState exchange those settings with the profile section named
 * by section_, and do nothing while that name is empty. Sorting reorders the model through a
 * comparator that derived lists can replace.
 */
#include "jobmanager/controls/CUIODListCtrl.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "jobmanager/controls/CListItemDelegate.h"
#include "jobmanager/controls/CLocaleInfo.h"
#include "jobmanager/controls/ListCtrlText.h"
#include "jobmanager/controls/ValueTexts.h"

namespace brisquel::controls {
namespace {

// Serves both as the header's default section size and as the filler when fewer widths are
// remembered than there are columns.
constexpr int kDefaultColumnWidth = 100;
// Counted in bytes of UTF-8, not in characters or columns.
constexpr std::size_t kMaxHeadings = 511;

}  // namespace

using list_detail::FromUtf8;
using list_detail::SplitHeadings;

// The views need their model before anything touches a selection model, because setModel is what
// creates it. That is why SetUpView runs ahead of the sharing and the connections below.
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
    // The selection is updated before this signal fires, so the test tells a selected row from one
    // that merely became current. OnSelChanged hears only of the former, and only when the current
    // row changes.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && table_->selectionModel()->isRowSelected(current.row(), {}))
                    OnSelChanged(current.row());
            });
    // The hook is looked up at each call, so a derived list's override answers for rows whose
    // records hold no texts.
    model_->SetTextProvider([this](int row, int column) { return OnGetDispInfo(row, column); });
    // The stack shows one view at a time, so each viewport gets its own label for the empty text.
    // Mouse events pass through the label, which keeps clicks on an empty list working.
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
    // Pushes the member defaults into the widgets: style 0x421 contains 0x1 and 0x20 but not 0x10,
    // so the list starts with grid lines and full-row selection, and with columns that can't be
    // moved.
    ApplyLayout();
}

CUIODListCtrl::~CUIODListCtrl() {
    // The child widgets still exist at this point, which matters because the column order is read
    // from the header.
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
    // Drag events arrive at the viewport, not at the view around it, so this is where drops are
    // switched on or off for the whole list.
    view->viewport()->setAcceptDrops(dragAndDrop_);
    view->setMouseTracking(true);
    // Both objects need the filter: key events go to the view that has the focus, mouse and drag
    // events to its viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

QAbstractItemView* CUIODListCtrl::CurrentView() const {
    return viewType_ == kReport ? static_cast<QAbstractItemView*>(table_)
                                : static_cast<QAbstractItemView*>(icons_);
}

// Callers check that section_ isn't empty before they use the key.
settings::Key CUIODListCtrl::ProfileKey() const {
    return settings::Key(settings::Hive::User, ListProfileKeyPath(section_));
}

// ---- columns and initialisation

int CUIODListCtrl::InitListCtrl(std::string_view headings, std::optional<std::string_view> listName) {
    return InitListCtrl(std::vector<QIcon>{}, headings, listName);
}

// Works in a fixed order: switch the profile name, drop the old columns, load the stored layout,
// create the new columns, then apply order and widths, which need existing header sections.
int CUIODListCtrl::InitListCtrl(const std::vector<QIcon>& iconList, std::string_view headingsIn,
                                std::optional<std::string_view> listName) {
    if (listName) SetProfileName(*listName);
    std::size_t keep = std::min(headingsIn.size(), kMaxHeadings);
    // Steps back while the first dropped byte is a UTF-8 continuation byte, so no character is
    // split. If a two-byte character starts at byte 510, byte 511 is its second half, keep drops
    // from 511 to 510 and the whole character is left out.
    while (keep < headingsIn.size() && keep > 0 &&
           (static_cast<unsigned char>(headingsIn[keep]) & 0xC0) == 0x80)
        --keep;
    const std::string headings(headingsIn.substr(0, keep));
    if (ColumnCount() > 0) {
        if (headings == headings_) return ColumnCount();
        // Records are created for a given number of columns, so rows can't outlive a change of
        // headings.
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
            // Only order and widths depend on the headings. The style, view type, sizing and sort
            // column just loaded stay in force and are saved again.
            widths_.clear();
            order_.clear();
            SaveState();
        }
    }
    for (const QIcon& icon : iconList) AddIcon(icon);
    const QStringList columns = SplitHeadings(headings);
    model_->SetHeadings(columns);
    headings_ = headings;
    // CurrentLayout fills in the header's present order, so a load that reports no columns must
    // clear order and widths. ApplyColumnOrderAndWidths then leaves the order alone and takes the
    // widths from the header.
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
    // Every column starts as type 0 until SetItemText gives it another. The vector must stay as
    // long as the column count, because SetItemText indexes it after checking only against
    // ColumnCount().
    types_.assign(static_cast<std::size_t>(ColumnCount()), 0);
    ApplyLayout();
    ApplyColumnOrderAndWidths();
    // The first use of a list name creates its values.
    if (!section_.empty() && ProfileKey().GetDword("Columns").value_or(0) == 0) SaveState();
    return ColumnCount();
}

// Stores the old list's layout before the name changes, as SaveState writes to whatever section_
// names. The new section isn't read here; InitListCtrl does that.
void CUIODListCtrl::SetProfileName(std::string_view listName) {
    if (!section_.empty()) SaveState();
    section_ = std::string(listName);
}

// With headings "Name|Size", adding "size" returns the existing column 1, while adding "Date"
// makes the string "Name|Size|Date" and returns 2.
int CUIODListCtrl::AddColumn(std::string_view heading) {
    if (heading.find('|') != std::string_view::npos) return -1;
    const QString wanted = FromUtf8(heading);
    const QStringList columns = SplitHeadings(headings_);
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(wanted, Qt::CaseInsensitive) == 0) return i;
    model_->AppendHeading(wanted);
    // The first heading goes in without a separator, since a leading "|" would split off an empty
    // column.
    headings_ = headings_.empty() && columns.isEmpty() ? std::string(heading)
                                                       : headings_ + "|" + std::string(heading);
    // The vectors parallel to the columns grow along with the model. Empty widths_ and order_ stay
    // empty, which means that nothing is remembered yet.
    types_.resize(static_cast<std::size_t>(ColumnCount()), 0);
    if (!widths_.empty()) widths_.resize(static_cast<std::size_t>(ColumnCount()), kDefaultColumnWidth);
    if (!order_.empty()) order_.push_back(ColumnCount() - 1);
    SaveState();
    LoadState();
    return ColumnCount() - 1;
}

int CUIODListCtrl::AddIcon(const QIcon& icon, int) {
    // The result is the image number to pass to AddItem or SetItemImage; a null icon gets -1.
    if (icon.isNull()) return -1;
    return model_->AddImage(icon);
}

// Out-of-range columns count as type 0, so Sort can pass a sort column that came from the profile
// without checking it against the present columns.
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

// Goes through the CreateRowData hook, so a derived list can supply its own record type. Without
// columns no row is added and the answer is 0.
int CUIODListCtrl::AddItem(std::uintptr_t userData, int image) {
    if (ColumnCount() == 0) return 0;
    return model_->AppendRow(CreateRowData(userData, RowCount()), image);
}

// Rows made here hold their own texts. SetItemText and SetItemNote work on such rows and ignore
// others.
int CUIODListCtrl::AddTextItem(int image) {
    return model_->AppendRow(std::make_unique<CUIStrListCtrlData>(ColumnCount()), image);
}

// The type belongs to the column, not the cell: the last call decides how Sort compares the whole
// column. Numbers and durations are formatted before they are stored, so the record holds the text
// as displayed. A missing row or one without texts returns 0 and leaves the type alone.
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
    // Asks for up to 32 significant digits, with trailing zeros dropped, so 2.5 becomes "2.5".
    // Sign, point and exponent included, the result stays well below 64 characters.
    std::snprintf(buffer, sizeof buffer, "%.32g", value);
    return SetItemText(row, column, std::string_view(buffer), type);
}

// Keeps the exact time in milliseconds beside the text, and the sort comparator hands both to
// CompareCells. An invalid date stores its text only.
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
        // The note is a second text line, so the row may need more height in the table.
        table_->resizeRowToContents(row);
    }
}

void CUIODListCtrl::SetItemImage(int row, int image) {
    model_->SetRowImage(row, image);
}

void CUIODListCtrl::SetItemState(int row, bool cut, int stateImage, int overlay) {
    model_->SetRowState(row, cut, stateImage, overlay);
}

void CUIODListCtrl::SetOverlayImages(std::vector<QIcon> images) {
    // The images live in the delegate and the model reports no change, so both viewports have to
    // be repainted by hand.
    delegate_->SetOverlayImages(std::move(images));
    table_->viewport()->update();
    icons_->viewport()->update();
}

// Returns 0 for a missing row too, which a caller can't tell from user data of 0.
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
    // Writes the palette's present text colour into the cell as an explicit colour.
    SetCellTextColor(row, column, palette().color(QPalette::Text));
}

void CUIODListCtrl::SetCellValue(int row, int column, std::uint32_t value) {
    CUIListCtrlData* record = model_->Record(row);
    if (!record) return;
    // Applies only to cells that have a drawing object; for others the value is dropped.
    if (CellDrawer* drawer = record->DrawingObject(column)) {
        drawer->SetValue(value);
        model_->RowChanged(row);
    }
}

void CUIODListCtrl::SetRowFont(int row, const QFont& font) {
    if (CUIListCtrlData* record = model_->Record(row)) {
        // Column -1 addresses the row as a whole instead of one cell.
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

// Gives the row a font of its own first if it has none, starting from the widget's font. The
// weight is then changed on a copy of what Font(0) answers, so family and size are kept, and the
// copy becomes the font of the row.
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
    // Starts from the font the cell has now, or the widget's, so only the weight changes.
    QFont changed = record->Font(column).value_or(font());
    changed.setWeight(bold ? QFont::Bold : QFont::Normal);
    record->SetCellFont(column, changed);
    model_->RowChanged(row);
}

void CUIODListCtrl::SetColumnFormat(int column, Qt::Alignment alignment) {
    if (column < 0) return;
    // Columns skipped over become left-aligned: setting column 2 on an empty vector makes three
    // entries, with 0 and 1 at AlignLeft.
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
    // The hook runs while the records still exist, so a derived list can still reach their user
    // data.
    OnDeleteAllItems();
    model_->RemoveAllRows();
}

void CUIODListCtrl::SelectItem(int row) {
    QAbstractItemView* view = CurrentView();
    const QModelIndex index = model_->index(row, 0);
    if (!index.isValid()) return;
    // Replaces the selection in both views, as they share one selection model. If the current row
    // changes, OnSelChanged follows.
    view->selectionModel()->setCurrentIndex(index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Returns each row once, in ascending order. selectedRows() lists only rows selected across all
// columns, so single cells are looked at when it finds none: cells in rows 4, 4 and 1 give 1, 4.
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

// Since the order is read from the header, a change to order_ must be applied before saving or it
// won't be stored.
void CUIODListCtrl::SaveState() {
    if (section_.empty()) return;
    settings::Key key = ProfileKey();
    SaveListLayout(key, CurrentLayout(), ColumnCount());
}

// Updates members only; the widgets follow when ApplyLayout and ApplyColumnOrderAndWidths run.
// Order and widths are taken over only if the load reports columns. The mask keeps the view type
// within the four known values.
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
    // Everything is read into a local layout first, so a failed read leaves the list as it was.
    if (!LoadListLayout(reader, layout)) return false;
    // The columns come from the archived headings; the archived order and widths apply.
    const std::string headings = layout.headings;
    const std::string section = section_;
    // With no section name, InitListCtrl neither reads the profile, which would compete with the
    // archived layout, nor writes to it. The name is put back right after.
    section_.clear();
    InitListCtrl(headings);
    section_ = section;
    style_ = layout.style;
    rowSelection_ = layout.rowSelection != 0;
    viewType_ = layout.viewType & 3;
    columnSizing_ = layout.columnSizing != 0;
    // Has to follow InitListCtrl, which fills order_ and widths_ itself when it builds columns.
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
    // The whole "or" is the condition: either the row selection flag or the style bit is enough to
    // select full rows.
    table_->setSelectionBehavior(rowSelection_ || (style_ & kFullRowSelect) ? QAbstractItemView::SelectRows
                                                                            : QAbstractItemView::SelectItems);
    ApplyViewType();
}

// One list view serves three of the types, told apart by mode, flow and icon size. Small icons
// fill rows from left to right; the list type fills columns from top to bottom.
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
    // Resizing sections emits sectionResized, and OnSectionResized would take these widths for the
    // user's and post a notification for each. The flag holds it off until the end.
    applying_ = true;
    const int columns = ColumnCount();
    if (static_cast<int>(order_.size()) == columns) {
        // The order is used only if it is a permutation of the columns. For 0, 2, 2 the second 2
        // is already marked as seen, so the header keeps its present order.
        std::vector<int> seen(static_cast<std::size_t>(columns), 0);
        bool valid = true;
        for (int column : order_)
            valid = valid && column >= 0 && column < columns && !seen[static_cast<std::size_t>(column)]++;
        // Positions are filled from the left, and each move shifts only sections at or after its
        // target, so finished positions stay put. For 2, 0, 1 the first move brings column 2 to
        // the front and the other two are already in place.
        if (valid)
            for (int visual = 0; visual < columns; ++visual)
                header_->moveSection(header_->visualIndex(order_[static_cast<std::size_t>(visual)]), visual);
    }
    // Nothing remembered yet, so the header's sizes become the starting widths.
    if (widths_.empty()) {
        for (int column = 0; column < columns; ++column) widths_.push_back(header_->sectionSize(column));
    } else {
        widths_.resize(static_cast<std::size_t>(columns), kDefaultColumnWidth);
        for (int column = 0; column < columns; ++column) {
            // Only the low 16 bits count as width, so 65636 gives 100. A result of 0 leaves the
            // section at its present size.
            const int width = widths_[static_cast<std::size_t>(column)] & 0xFFFF;
            if (width != 0) header_->resizeSection(column, width);
        }
    }
    applying_ = false;
}

void CUIODListCtrl::SetViewType(std::uint32_t type) {
    // Keeps the low two bits, so any number maps to one of the four view types; 5 becomes 1, the
    // report view.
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

// The menus are held through QPointer: the list doesn't own them, and a pointer turns null when
// its menu is deleted elsewhere.
void CUIODListCtrl::SetItemMenus(QMenu* itemMenu, QMenu* multiItemMenu) {
    itemMenu_ = itemMenu;
    multiItemMenu_ = multiItemMenu;
}

// Reacts to resizing by the user, not to widths the list applies itself. A size of 0 isn't
// remembered, so the column keeps its last real width in the stored layout, but the notification
// still goes out.
void CUIODListCtrl::OnSectionResized(int column, int, int newSize) {
    if (applying_ || !columnSizing_) return;
    if (column >= 0 && column < static_cast<int>(widths_.size()) && newSize != 0)
        widths_[static_cast<std::size_t>(column)] = newSize;
    // Posted, so the handler runs from the event loop after the header has finished resizing. Qt
    // takes ownership of the event, which therefore has to be allocated with new.
    QCoreApplication::postEvent(this, new ListNotifyEvent(UWM_COLUMN_WIDTH, 0, column));
}

// ---- sorting

CUIODListCtrl::RowCompare CUIODListCtrl::GetCompareFunction() const {
    // The returned function outlives this call, and its copies share this one collator.
    auto collator = std::make_shared<QCollator>(QLocale());
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    const TextCompare text = [collator](std::string_view a, std::string_view b) {
        return collator->compare(FromUtf8(a), FromUtf8(b));
    };
    // Lets CompareCells turn a text into a time; a text that can't be parsed yields no value.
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
    // Compares with the old sort column, so this has to come before the assignment below. Starting
    // at column 0 ascending, a click on 0 gives descending, then one on 2 gives ascending, and
    // another on 2 descending.
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    Sort();
    // Sorting can carry the selection out of sight, so the topmost selected row is scrolled back
    // into view.
    const int first = FirstSelectedRow();
    if (first >= 0) CurrentView()->scrollTo(model_->index(first, 0));
}

// Sorts the rows present now; rows appended later go to the end until this runs again.
void CUIODListCtrl::Sort() {
    header_->SetSortImage(sortColumn_, sortAscending_);
    const CUIODListCtrlSortInfo info{sortAscending_, sortColumn_, ColumnType(sortColumn_)};
    const RowCompare compare = GetCompareFunction();
    // Only a negative result counts as "less". Equal rows are then less in neither direction,
    // which is what lets SortRows keep them in their previous order.
    model_->SortRows(
        [&](const CUIListCtrlData& a, const CUIListCtrlData& b) { return compare(a, b, info) < 0; });
}

}  // namespace brisquel::controls
