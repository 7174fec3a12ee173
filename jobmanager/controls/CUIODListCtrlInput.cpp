// The owner-drawn list's hit tests, cell and heading editing, tool tips, menus and keys.
#include <QActionGroup>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "jobmanager/controls/CInPlaceEdit.h"
#include "jobmanager/controls/CUIODListCtrl.h"
#include "jobmanager/controls/ListCtrlText.h"

namespace brisquel::controls {

using list_detail::FromUtf8;
using list_detail::SplitHeadings;

// Expects viewport coordinates and gives -1 where there is no item.
int CUIODListCtrl::RowAt(QPoint viewportPoint) const {
    return CurrentView()->indexAt(viewportPoint).row();
}

// Returns the row, -1 for no item, or -2 for the header. The column is written only on a hit in
// report view, so callers should preset it.
int CUIODListCtrl::HitTestEx(QPoint point, int* column) const {
    if (viewType_ != kReport) return RowAt(icons_->viewport()->mapFrom(this, point));
    // Points are in the list's own coordinates: the header lies above the viewport.
    const QPoint inViewport = table_->viewport()->mapFrom(this, point);
    // A point above the viewport but still inside the list is on the header: with a header 24
    // high, y 10 maps to -14 and gives -2.
    if (inViewport.y() < 0 && point.y() >= 0) return -2;
    const QModelIndex index = table_->indexAt(inViewport);
    if (!index.isValid()) return -1;
    if (column) *column = index.column();
    return index.row();
}

// Unlike HitTestEx, this takes viewport coordinates and works in report view alone. Both output
// pointers may be null, and they stay unwritten when the result is -1.
int CUIODListCtrl::CellFromPoint(QPoint point, QRect* cell, int* column) const {
    if (viewType_ != kReport) return -1;
    const QModelIndex index = table_->indexAt(point);
    if (!index.isValid()) return -1;
    if (column) *column = index.column();
    if (cell) {
        QRect rect = table_->visualRect(index);
        // Clips the cell to what can be seen, which the tool tip test relies on. A cell from 100
        // to 399 in a viewport 300 wide ends at 299 and is 200 wide.
        rect.setRight(std::min(rect.right(), table_->viewport()->width() - 1));
        *cell = rect;
    }
    return index.row();
}

// Opens an editor over the cell and returns at once; true means it is open, not that the text
// changed. The new text comes later through OnEndLabelEdit.
bool CUIODListCtrl::EditCell(int row, int column) {
    if (!labelEditing_ || !editLabelsStyle_ || viewType_ != kReport) return false;
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return false;
    const int width = header_->sectionSize(column);
    // The editor is inset by 4 pixels on the left and 3 on the right, so a narrower column has no
    // room for it.
    if (width < 5 || header_->isSectionHidden(column)) return false;
    table_->scrollTo(model_->index(row, column));
    QRect rect = table_->visualRect(model_->index(row, column));
    const int clientWidth = table_->viewport()->width();
    // If the cell still starts outside the viewport, its left offset is added to the scroll value.
    // The rectangle has to be read again because scrolling moves the cell.
    if (rect.left() < 0 || rect.left() > clientWidth) {
        table_->horizontalScrollBar()->setValue(table_->horizontalScrollBar()->value() + rect.left());
        rect = table_->visualRect(model_->index(row, column));
    }
    const int left = rect.left() + 4;
    // A cell at 100 with width 80 gets an editor from 104 to 177, so 73 wide. The viewport edge
    // cuts it shorter where needed, and the geometry call keeps at least one pixel.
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

// Finds the heading's left edge by adding the stored widths of the columns shown before it. With
// the visual order 2, 0, 1 and widths 50, 60, 70, column 1 starts at 70 + 50 = 120, less the
// scroll offset.
void CUIODListCtrl::EditHeader(int column) {
    int left = 0;
    for (int visual = 0; visual < header_->visualIndex(column); ++visual) {
        const int logical = header_->logicalIndex(visual);
        left += logical < static_cast<int>(widths_.size()) ? widths_[static_cast<std::size_t>(logical)] : 0;
    }
    left -= header_->offset();
    const QString text = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Row -1 marks a heading, and OnEndLabelEdit branches on it.
    auto* editor = new CInPlaceEdit(-1, column, text, header_);
    editor->setGeometry(left, 0, header_->sectionSize(column),
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    connect(editor, &CInPlaceEdit::EditEnded, this, &CUIODListCtrl::OnEndLabelEdit);
    editor->show();
    editor->setFocus();
}

// Keeps the joined heading text and the model in step: with "Name|Size", column 1 and "Bytes", the
// text becomes "Name|Bytes". A column without an entry in the text changes neither.
void CUIODListCtrl::ReplaceHeading(int column, const QString& heading) {
    QStringList columns = SplitHeadings(headings_);
    if (column < 0 || column >= columns.size()) return;
    columns[column] = heading;
    headings_ = columns.join(QLatin1Char('|')).toStdString();
    model_->setHeaderData(column, Qt::Horizontal, heading, Qt::DisplayRole);
}

// Receives the result of both editors. No value means there is nothing to store, which differs
// from an empty string; that one goes on to CanRenameItem like other text. Nothing is changed
// unless CanRenameItem agrees.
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

// Shows a tip only for text that does not fit its cell. It returns true even when it hides the
// tip, so the view adds none of its own. Outside report view CellFromPoint gives -1, so no tip
// appears there.
bool CUIODListCtrl::HandleToolTip(QWidget* viewport, QHelpEvent* help) {
    QRect cell;
    int column = -1;
    const int row = CellFromPoint(help->pos(), &cell, &column);
    if (row < 0) {
        QToolTip::hideText();
        return true;
    }
    const QString text = FromUtf8(GetItemText(row, column));
    // The text may exceed the cell by less than 10 pixels before a tip appears: in a cell 110
    // wide, an advance of 119 hides it and 120 shows it.
    if (viewport->fontMetrics().horizontalAdvance(text) - 10 < cell.width()) {
        QToolTip::hideText();
        return true;
    }
    // Passing the cell makes the tip vanish once the mouse leaves it; otherwise it stays for 10000
    // milliseconds.
    QToolTip::showText(help->globalPos(), ToolTipText(row, column), viewport, cell, 10000);
    return true;
}

// ---- menus

void CUIODListCtrl::TrackPopup(QMenu& menu, QPoint globalPos) {
    menu.exec(globalPos);
}

// The result tells ShowContextMenu whether to stop. An item menu opens for column 0 alone, and the
// selection count picks which of the two.
bool CUIODListCtrl::ShowItemMenu(int row, int column, QPoint globalPos) {
    const int selected = static_cast<int>(SelectedRows().size());
    QMenu* menu = selected >= 2 ? multiItemMenu_.data() : itemMenu_.data();
    if (menu && row != -1 && column == 0) {
        TrackPopup(*menu, globalPos);
        return true;
    }
    // With two or more rows selected the view menu is held back even if no item menu was shown.
    return selected >= 2;
}

void CUIODListCtrl::ShowContextMenu(int row, int column, QPoint globalPos) {
    viewMenuPoint_ = QPoint();
    if (ShowItemMenu(row, column, globalPos)) return;
    // Kept for the Rename command, which runs while the menu is open and needs to know which cell
    // was clicked.
    viewMenuPoint_ = globalPos;
    auto menu = CreateViewMenu();
    TrackPopup(*menu, globalPos);
}

std::unique_ptr<QMenu> CUIODListCtrl::CreateViewMenu() {
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](const QString& text, int command) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        // The command is captured by value because the lambda runs after this function has
        // returned.
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        return action;
    };
    // An action group is exclusive by default, so the four views behave as radio choices.
    auto* views = new QActionGroup(menu.get());
    const std::pair<const char*, int> viewCommands[] = {{"&List", kCmdList},
                                                        {"&Details", kCmdDetails},
                                                        {"&Small Icons", kCmdSmallIcons},
                                                        {"&Large Icons", kCmdLargeIcons}};
    // Indexed by view type, not by menu order: type 1 checks Details, although that is the second
    // entry above as well, while type 3 checks List, the first. The mask keeps the index within 0
    // to 3.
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
        // Outside report view the toggles are greyed out except hot tracking.
        if (!report && toggle.command != kCmdHotTracking) action->setEnabled(false);
    }
    menu->addSeparator();
    QAction* rename = add(QStringLiteral("&Rename"), kCmdRename);
    // Uses the same three conditions that EditCell tests first, so the entry is not offered where
    // editing would be refused.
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
        // The init-capture makes a copy, since a structured binding cannot be captured by its
        // plain name in C++17.
        connect(action, &QAction::triggered, this, [this, command = command] { OnCommand(command); });
    }
    return menu;
}

void CUIODListCtrl::OnHeaderContextMenu(QPoint point) {
    // Has to be set before the menu opens, because the header commands read it from inside
    // TrackPopup. It is -1 beyond the last column.
    headerMenuColumn_ = header_->logicalIndexAt(point);
    auto menu = CreateHeaderMenu(headerMenuColumn_);
    TrackPopup(*menu, header_->mapToGlobal(point));
}

// Carries out the commands of both menus. Toggles flip the list's current state and do not look at
// the action's check mark.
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
            // Column 0 is left out here; F2 edits that one. The clicked row must also be the
            // current one, and the -1 and -2 results of the hit test fail the first check.
            if (row >= 0 && column >= 1 && CurrentView()->currentIndex().row() == row) EditCell(row, column);
            return;
        }
        case kCmdHeaderDelete: {
            const int column = headerMenuColumn_;
            // The remembered column serves one command, so it is copied and then cleared.
            headerMenuColumn_ = -1;
            if (column < 0 || column >= ColumnCount()) return;
            const int width = header_->sectionSize(column);
            // The width is saved before the column shrinks to zero, so Reset Header can bring it
            // back. The zero check keeps a second delete from overwriting the saved width.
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
            // Stops at the shorter of the two counts, so neither a missing section nor a missing
            // width is touched. A column deleted at width 120 returns to 120.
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
            // Plain Enter calls OnReturn directly and leaves message at 0, so the view receives
            // the key too. With Alt it becomes a properties message.
            if (modifiers & Qt::AltModifier)
                message = UWM_KEY_PROPERTIES;
            else
                OnReturn(FirstSelectedRow());
            break;
        default:
            break;
    }
    if (message == 0) return false;
    // Posting delays the work until the key event is finished, so no menu or editor opens inside
    // it. The event queue owns and deletes the event.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(message)));
    return true;
}

void CUIODListCtrl::HandleKeyMessage(int type) {
    // The selection is read on delivery, so a change made after the key press counts.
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

// Works in two passes: first it marks the rows that may go, then it removes marked rows one at a
// time. Rows refused by CanDeleteItem stay and lose their selection.
void CUIODListCtrl::DeleteSelected() {
    QItemSelectionModel* selection = CurrentView()->selectionModel();
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) return;
    for (int row : selected)
        if (CUIListCtrlData* record = model_->Record(row); record && CanDeleteItem(row))
            record->SetDeleteMark(true);
    // The selection is read afresh on each turn because a deletion shifts the rows below it.
    // Taking 2, 4 and 5 with 4 refused: 2 goes, the others become 3 and 4, 3 is deselected, and 4
    // goes. Deselecting what cannot be deleted is what lets the loop end.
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
        // Selects a row near the old end of the selection, limited to the last one left: if 5 was
        // the last selected and 4 rows remain, row 3 is chosen.
        const int row = std::min(selected.back(), RowCount() - 1);
        CurrentView()->scrollTo(model_->index(row, 0));
        selection->setCurrentIndex(model_->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

}  // namespace brisquel::controls
