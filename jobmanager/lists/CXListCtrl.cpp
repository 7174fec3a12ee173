/*
 * Shows rows of cells with colours, check boxes, progress and tool tips, and edits them by row and
 * column number. Setters of a cell's visible content fetch the cell from the model, change it in
 * place and ask for a repaint of that cell. SyncHeaderCheck keeps a column's header box in step
 * with its rows after a row's box changes or a row goes; a header click works the other way and
 * sets the rows. CanMoveRow and OnDeleteRow can refuse a move or a deletion before the row is
 * taken out.
 */
#include "jobmanager/lists/CXListCtrl.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <utility>
#include <vector>

#include "jobmanager/lists/CXHeaderCtrl.h"
#include "jobmanager/lists/CXListDelegate.h"

namespace brisquel::lists {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CXListCtrl::CXListCtrl(QWidget* parent)
    : QTableView(parent),
      model_(new CXListModel(this)),
      header_(new CXHeaderCtrl(this)),
      delegate_(new CXListDelegate(*this)) {
    setHorizontalHeader(header_);
    setModel(model_);
    setItemDelegate(delegate_);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    SetExtendedStyle(0);
    connect(header_, &QHeaderView::sectionClicked, this, &CXListCtrl::OnHeaderClicked);
}

CXListCtrl::~CXListCtrl() = default;

void CXListCtrl::SetExtendedStyle(std::uint32_t style) {
    exStyle_ = style;
    setShowGrid((style & kGridLines) != 0);
    setSelectionBehavior(FullRowSelect() ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    viewport()->update();
}

int CXListCtrl::InsertColumn(std::string_view heading, int width, Qt::Alignment alignment) {
    const int column = model_->AddColumn(FromUtf8(heading), alignment);
    setColumnWidth(column, width);
    return column;
}

int CXListCtrl::AddRow(std::string_view) {
    return -1;
}

void CXListCtrl::SetDropHighlight(int row) {
    if (row == dropHighlight_) return;
    dropHighlight_ = row;
    viewport()->update();
}

// MoveRow asks this first and passes `to` as the caller gave it, so it may be -1 or past the end.
bool CXListCtrl::CanMoveRow(int, int) {
    return true;
}

// False keeps the row. DeleteRow asks while the row is still in the model, so its contents can be
// read here.
bool CXListCtrl::OnDeleteRow(int) {
    return true;
}

std::string CXListCtrl::OnToolTipText(int row, int column) const {
    const XListCell* cell = model_->Cell(row, column);
    return cell ? cell->toolTip.toStdString() : std::string();
}

QColor CXListCtrl::DefaultText() const {
    return palette().color(QPalette::Active, QPalette::Text);
}

QColor CXListCtrl::DefaultBackground() const {
    return palette().color(QPalette::Active, QPalette::Base);
}

// An invalid colour stands for the palette's default. Text and colours go to the first cell; the
// others start empty in the default colours. The defaults are copied into the cells, so a later
// palette change does not alter what is stored there. Without columns the text is dropped.
int CXListCtrl::InsertRow(int row, std::string_view text, QColor textColour, QColor backgroundColour) {
    if (row < 0) return -1;
    XListRow record;
    record.cells.resize(static_cast<std::size_t>(model_->columnCount()));
    for (XListCell& cell : record.cells) {
        cell.textColour = DefaultText();
        cell.backgroundColour = DefaultBackground();
    }
    if (!record.cells.empty()) {
        XListCell& first = record.cells.front();
        first.text = FromUtf8(text);
        if (textColour.isValid()) first.textColour = textColour;
        if (backgroundColour.isValid()) first.backgroundColour = backgroundColour;
    }
    return model_->InsertRow(row, std::move(record));
}

bool CXListCtrl::DeleteRow(int row, bool redraw) {
    if (!model_->ValidRow(row)) return false;
    if (!OnDeleteRow(row)) return false;
    // The row leaves before the header is recounted: with two of three rows checked, deleting the
    // unchecked one turns the header picture from 1 to 2.
    model_->TakeRow(row);
    // The header's check box follows the rows that are left.
    for (int column = 0; column < model_->columnCount(); ++column) SyncHeaderCheck(column);
    if (redraw) viewport()->update();
    return true;
}

void CXListCtrl::DeleteAllRows() {
    for (int count = model_->rowCount(); count > 0; --count) DeleteRow(0, false);
    model_->Clear();
    viewport()->update();
}

int CXListCtrl::GetSelectedRow() const {
    if (!selectionModel()) return -1;
    // selectedIndexes comes in no fixed order, so the smallest row is looked for.
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first) first = index.row();
    return first;
}

// A row out of range is ignored; OnContextCommand relies on this when it deletes the sole row and
// asks for row -1.
void CXListCtrl::SelectRow(int row) {
    if (!model_->ValidRow(row) || model_->columnCount() == 0) return;
    const QModelIndex at = model_->index(row, 0);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int CXListCtrl::GetColumnCount() const {
    return header_ ? header_->count() : 0;
}

std::uintptr_t CXListCtrl::GetRowData(int row) const {
    const XListRow* record = model_->Row(row);
    return record ? record->data : 0;
}

bool CXListCtrl::SetRowData(int row, std::uintptr_t data) {
    XListRow* record = model_->Row(row);
    if (!record) return false;
    record->data = data;
    return true;
}

std::string CXListCtrl::GetCellText(int row, int column) const {
    const XListCell* cell = model_->Cell(row, column);
    return cell ? cell->text.toStdString() : std::string();
}

bool CXListCtrl::SetCellText(int row, int column, std::string_view text) {
    XListCell* cell = model_->Cell(row, column);
    if (!cell) return false;
    cell->text = FromUtf8(text);
    model_->CellChanged(row, column);
    RedrawCell(row, column);
    return true;
}

// A missing text keeps the present text, but an invalid colour does not keep the present colour:
// it sets the palette's default.
bool CXListCtrl::SetCellTextAndColours(int row, int column, std::optional<std::string_view> text,
                                       QColor textColour, QColor backgroundColour) {
    XListCell* cell = model_->Cell(row, column);
    if (!cell) return false;
    if (text) cell->text = FromUtf8(*text);
    cell->textColour = textColour.isValid() ? textColour : DefaultText();
    cell->backgroundColour = backgroundColour.isValid() ? backgroundColour : DefaultBackground();
    model_->CellChanged(row, column);
    RedrawCell(row, column);
    return true;
}

bool CXListCtrl::SetCellToolTip(int row, int column, std::string_view text) {
    XListCell* cell = model_->Cell(row, column);
    if (!cell) return false;
    cell->toolTip = FromUtf8(text);
    return true;
}

int CXListCtrl::GetCheck(int row, int column) const {
    const XListCell* cell = model_->Cell(row, column);
    return cell ? cell->checkbox : -1;
}

// -1 means no check box, 0 unchecked, 1 checked. Does not emit checkboxClicked, which comes from
// mouse clicks.
bool CXListCtrl::SetCheck(int row, int column, int state) {
    XListCell* cell = model_->Cell(row, column);
    if (!cell) return false;
    cell->checkbox = state;
    RedrawCell(row, column);
    SyncHeaderCheck(column);
    return true;
}

int CXListCtrl::GetHeaderCheck(int column) const {
    return header_->GetItemImage(column);
}

bool CXListCtrl::SetHeaderCheck(int column, int picture) {
    return header_->SetItemImage(column, picture);
}

int CXListCtrl::CountChecked(int column) const {
    int count = 0;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (GetCheck(row, column) == 1) ++count;
    return count;
}

// Picture 0 (no header box) and -1 (no such column) are left alone. Otherwise the box is checked
// when the rows with state 1 are as many as all rows, so one row without a check box keeps it
// unchecked. An equal picture is not set again, because SetHeaderCheck repaints at once.
void CXListCtrl::SyncHeaderCheck(int column) {
    const int picture = GetHeaderCheck(column);
    if (picture <= 0) return;
    const int wanted = CountChecked(column) == model_->rowCount() ? 2 : 1;
    if (wanted != picture) SetHeaderCheck(column, wanted);
}

bool CXListCtrl::SetProgress(int row, int column, bool showText, std::optional<std::string_view> format) {
    XListCell* cell = model_->Cell(row, column);
    if (!cell) return false;
    cell->progressOn = true;
    // A repeated call starts again at 0 percent, and without a format the earlier text is cleared.
    cell->percent = 0;
    cell->showProgressText = showText;
    cell->progressText = format ? FromUtf8(*format) : QString();
    RedrawCell(row, column);
    return true;
}

bool CXListCtrl::SetProgressText(int row, int column, std::string_view format) {
    XListCell* cell = model_->Cell(row, column);
    if (!cell) return false;
    cell->progressText = FromUtf8(format);
    RedrawCell(row, column);
    return true;
}

bool CXListCtrl::UpdateProgress(int row, int column, int percent) {
    XListCell* cell = model_->Cell(row, column);
    if (!cell) return false;
    cell->percent = percent;
    RedrawCell(row, column);
    return true;
}

bool CXListCtrl::RemoveProgress(int row, int column) {
    XListCell* cell = model_->Cell(row, column);
    if (!cell) return false;
    cell->progressOn = false;
    cell->percent = 0;
    RedrawCell(row, column);
    return true;
}

// Takes the row out and inserts it anew, so `to` is an index in the list without that row. With
// five rows, moving 1 to 3 leaves four and puts the row at 3; -1 or 9 becomes 4, the end; other
// negative numbers become 0. OnDeleteRow is not asked, as this is no deletion.
bool CXListCtrl::MoveRow(int from, int to) {
    if (!model_->ValidRow(from) || !CanMoveRow(from, to)) return false;
    // Must be read before the row is taken out, while `from` still names it.
    const bool wasSelected = GetSelectedRow() == from;
    const XListRow kept = model_->TakeRow(from);
    const int left = model_->rowCount();
    if (to == -1 || to > left) to = left;
    if (to < 0) to = 0;
    if (kept.cells.empty()) {
        InsertRow(to, {});
    } else {
        const XListCell& first = kept.cells.front();
        to = InsertRow(to, first.text.toStdString(), first.textColour, first.backgroundColour);
        for (std::size_t column = 1; column < kept.cells.size(); ++column) {
            const XListCell& cell = kept.cells[column];
            SetCellTextAndColours(to, static_cast<int>(column), cell.text.toStdString(), cell.textColour,
                                  cell.backgroundColour);
        }
        SetRowData(to, kept.data);
        SetCheck(to, 0, first.checkbox);
    }
    if (wasSelected) SelectRow(to);
    viewport()->update();
    return true;
}

void CXListCtrl::RedrawCell(int row, int column) {
    if (!model_->ValidCell(row, column)) return;
    viewport()->update(visualRect(model_->index(row, column)));
}

void CXListCtrl::OnContextCommand(int command) {
    const int selected = GetSelectedRow();
    if (selected < 0) return;
    const int last = model_->rowCount() - 1;
    switch (command) {
        case kCmdDelete:
            // The neighbour is selected while the old numbers still hold: the next row, or the one
            // before when the last row goes.
            SelectRow(selected < last ? selected + 1 : selected - 1);
            DeleteRow(selected, true);
            break;
        case kCmdMoveUp:
            if (selected > 0) MoveRow(selected, selected - 1);
            break;
        case kCmdMoveDown:
            // The target counts without the moved row: from A B C, moving 0 to 1 takes A out,
            // leaves B C and gives B A C.
            if (selected < last) MoveRow(selected, selected + 1);
            break;
        default:
            break;
    }
}

void CXListCtrl::OnHeaderClicked(int column) {
    const int picture = GetHeaderCheck(column);
    if (picture <= 0) return;
    // `picture` keeps the old value for the line below: 1 turns into 2 and checks the rows, 2
    // turns into 1 and unchecks them.
    SetHeaderCheck(column, picture == 1 ? 2 : 1);
    const int state = picture == 1 ? 1 : 0;
    for (int row = 0; row < model_->rowCount(); ++row) {
        XListCell* cell = model_->Cell(row, column);
        if (cell->checkbox == -1) continue;
        // Written directly and not with SetCheck, which would sync the header after each row: with
        // three unchecked rows, the first would count 1 of 3 and set the header back to 1.
        cell->checkbox = state;
        RedrawCell(row, column);
    }
}

void CXListCtrl::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (model_->rowCount() != 0) return;
    // The viewport starts below the header already.
    QPainter painter(viewport());
    QRect area = viewport()->rect();
    area.setTop(area.top() + 10);
    painter.fillRect(area, DefaultBackground());
    painter.setPen(DefaultText());
    painter.drawText(area, static_cast<int>(Qt::AlignHCenter | Qt::AlignTop) | Qt::TextWordWrap,
                     QString::fromLatin1(EmptyListText()));
}

void CXListCtrl::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && at.isValid()) {
        XListCell* cell = model_->Cell(at.row(), at.column());
        // A left click anywhere in the cell flips the box, not just one on the box itself.
        if (cell && cell->checkbox != -1) {
            cell->checkbox = cell->checkbox == 0 ? 1 : 0;
            RedrawCell(at.row(), at.column());
            // Slots see the new cell state but the old header state. `cell` must not be used past
            // this point, since a slot may remove the row.
            emit checkboxClicked(at.row(), at.column());
            SyncHeaderCheck(at.column());
        }
    }
    QTableView::mousePressEvent(event);
}

void CXListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    if (GetSelectedRow() < 0) return;
    QMenu menu(this);
    menu.addAction(tr("&Delete"))->setData(static_cast<int>(kCmdDelete));
    menu.addAction(tr("Move &Up"))->setData(static_cast<int>(kCmdMoveUp));
    menu.addAction(tr("&Move Down"))->setData(static_cast<int>(kCmdMoveDown));
    // exec waits for the choice and gives null when the menu is dismissed. OnContextCommand reads
    // the selection again, as it may have changed while the menu was open.
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen) OnContextCommand(chosen->data().toInt());
}

bool CXListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help->pos());
        const std::string text =
            (exStyle_ & kInfoTip) && at.isValid() ? OnToolTipText(at.row(), at.column()) : std::string();
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(text), viewport(), visualRect(at));
        // Returning true, even when there was no text, keeps the base class from showing a tip of
        // its own.
        return true;
    }
    return QTableView::viewportEvent(event);
}

}  // namespace brisquel::lists
