// The owner-drawn list's drags, drops, relayed messages and viewport events.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

#include "jobmanager/controls/CCF_RightMenu.h"
#include "jobmanager/controls/CCF_String.h"
#include "jobmanager/controls/CDragDropImage.h"
#include "jobmanager/controls/CUIODListCtrl.h"
#include "jobmanager/controls/CUI_ImageDropTarget.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/CacheFormatObject.h"
#include "jobmanager/controls/DragImageBlock.h"
#include "jobmanager/controls/DropEffects.h"
#include "jobmanager/controls/ListCtrlText.h"

namespace brisquel::controls {
namespace {

// Every known bit in the mask survives here, so copy and move together offer both actions to the
// drag, while a zero mask gives an empty set.
Qt::DropActions ToDropActions(std::uint32_t effects) {
    Qt::DropActions actions;
    if (effects & kDropEffectCopy) actions |= Qt::CopyAction;
    if (effects & kDropEffectMove) actions |= Qt::MoveAction;
    if (effects & kDropEffectLink) actions |= Qt::LinkAction;
    return actions;
}

// A drop ends in one action, so a mask with several bits is settled in the order move, copy, link:
// copy plus move gives MoveAction. Zero or unknown bits give IgnoreAction, which the drop code
// reads as a refusal.
Qt::DropAction ToDropAction(std::uint32_t effect) {
    if (effect & kDropEffectMove) return Qt::MoveAction;
    if (effect & kDropEffectCopy) return Qt::CopyAction;
    if (effect & kDropEffectLink) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

}  // namespace

using list_detail::FromUtf8;

// Packs the rows in several formats at once: the first row's text, a block of rectangles for
// drawing the outline, the mouse button for the target's menu, and plain text. RunDrag later reads
// the block back out of the same object to build the cursor picture.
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
        // A row whose top edge is outside the viewport gets no rectangle, but its text was
        // appended above, so the plain text still covers all dragged rows.
        if (label.top() < visible.top() || label.top() > visible.bottom()) continue;
        const QRect icon(label.left(), label.top(), 16, 16);
        DragImageRow record;
        // QRect::right() and bottom() name the last pixel inside, so 1 is added to store exclusive
        // edges: a label at left 0 with width 100 has right() 99 and is stored as 100.
        record.label = {label.left(), label.top(), label.right() + 1, label.bottom() + 1};
        record.icon = {icon.left(), icon.top(), icon.right() + 1, icon.bottom() + 1};
        record.startX = pressPoint_.x();
        record.startY = pressPoint_.y();
        // Accumulates over the recorded rows: icons with tops at 0 and 20 end at 16 and 36 and add
        // 52 in total.
        block.tail[3] += record.icon.bottom;
        block.rows.push_back(record);
    }
    // front() needs at least one recorded row. When all rows are scrolled out of sight, these
    // three values keep what the block started with.
    if (!block.rows.empty()) {
        block.tail[0] = block.rows.front().icon.left;
        block.tail[1] = block.rows.front().label.right + block.rows.front().icon.right;
        block.tail[2] = block.rows.front().icon.top;
    }
    // texts has one entry per row, so front() is valid whenever rows is not empty.
    if (!rows.empty())
        CacheFormatObject(*data, CCF_String(texts.front().toStdString()), CWDClipboardData::kText);
    const auto bytes = block.Write();
    // This QByteArray constructor copies the bytes, so the buffer from Write() may go away when
    // the function returns.
    data->setData(
        QString::fromLatin1(CWDClipboardData::kImageFormat.data(),
                            static_cast<qsizetype>(CWDClipboardData::kImageFormat.size())),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    CacheFormatObject(*data, CCF_RightMenu(rightButton), CWDClipboardData::kRightMenu);
    // Other Linux programs take the row texts as plain text.
    data->setText(texts.join(QLatin1Char('\n')));
    return data;
}

// Settles the allowed effects before any drag begins. The list is asked first, through its own
// event(), and the parent second; if neither gives an effect, the data is freed and nothing
// starts.
void CUIODListCtrl::StartDrag(bool rightButton) {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    std::unique_ptr<QMimeData> data = MakeDragData(rows, rightButton);
    ListBeginDragEvent begin(rows, *data);
    std::uint32_t effects = 0;
    // Both tests matter: the event must be reported as handled and must carry an effect, or the
    // question moves on to the parent.
    if (QCoreApplication::sendEvent(this, &begin) && begin.effects != 0) {
        effects = begin.effects;
    } else if (parentWidget()) {
        // Cleared so that the parent's answer cannot be mixed with a value the list left behind.
        begin.effects = 0;
        if (QCoreApplication::sendEvent(parentWidget(), &begin)) effects = begin.effects;
    }
    if (effects == 0) return;
    RunDrag(std::move(data), effects);
}

void CUIODListCtrl::RunDrag(std::unique_ptr<QMimeData> data, std::uint32_t effects) {
    auto* drag = new QDrag(this);
    // The outline of the dragged rows follows the cursor as the drag's own picture.
    if (const auto block = CUI_ImageDropTarget::ReadBlock(data.get())) {
        QPoint origin;
        if (const auto image = CDragDropImage::FromBlock(*block, &origin)) {
            QPoint hotSpot;
            const QPixmap pixmap = image->MakePixmap(origin, &hotSpot);
            if (!pixmap.isNull()) {
                drag->setPixmap(pixmap);
                drag->setHotSpot(hotSpot);
            }
        }
    }
    // QDrag takes ownership of the data here, hence release(). The picture has to be built before
    // this point, because data is null afterwards.
    drag->setMimeData(data.release());
    drag->exec(ToDropActions(effects));
}

// Offers a drag message to the list and then, if unhandled, to the parent. The result says only
// whether somebody handled it; callers take the effect itself from info.
bool CUIODListCtrl::RelayDrag(ListMessage message, CDD_OleDropTargetInfo& info) {
    ListDragEvent relayed(message, info);
    if (QCoreApplication::sendEvent(this, &relayed)) return true;
    ListDragEvent toParent(message, info);
    return parentWidget() && QCoreApplication::sendEvent(parentWidget(), &toParent);
}

// Refreshes the row under the cursor before relaying, so handlers see the current one; it is -1
// over empty space. An unhandled message counts as effect 0, a refusal.
std::uint32_t CUIODListCtrl::OnDragOver(CDD_OleDropTargetInfo& info) {
    info.listRow = RowAt(info.point);
    dragOverRow_ = info.listRow;
    return RelayDrag(UWM_DD_DRAGOVER, info) ? info.dropEffect : 0;
}

// Delivery is synchronous, so the answer can be read from the event right after sending. Without a
// parent the answer is 0.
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
        // These arrive as events posted by HandleKey, after the key press itself has been dealt
        // with.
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
            // A width of zero is not stored, so widths_ keeps the last visible width for the
            // header reset: a column of 120 shrunk to 0 is still remembered as 120.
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
            // Returning true marks the message as handled, which keeps RelayDrag from passing it
            // to the parent; info is left untouched.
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
            // With no effects the event counts as unhandled, which makes StartDrag ask the parent.
            return begin->effects != 0;
        }
        default:
            return QWidget::event(event);
    }
}

bool CUIODListCtrl::eventFilter(QObject* watched, QEvent* event) {
    // Keys reach the inner views, not this widget, so they are caught here. Returning true stops
    // the view from acting on the key as well; other keys, such as the arrows, pass through.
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
            // Over empty space the row is -1, and the column is given as 0.
            const QModelIndex index = CurrentView()->indexAt(menuEvent->pos());
            ShowContextMenu(index.row(), index.isValid() ? index.column() : 0, menuEvent->globalPos());
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            pressPoint_ = mouse->position().toPoint();
            const QModelIndex index = CurrentView()->indexAt(pressPoint_);
            const bool onSelected = index.isValid() && CurrentView()->selectionModel()->isSelected(index);
            // A left press arms a drag only on a selected row, so a press elsewhere stays with the
            // view for selecting. A right press arms it anywhere.
            pressButton_ = onSelected || mouse->button() == Qt::RightButton ? mouse->button() : Qt::NoButton;
            // A right press on an unselected row selects it, as a left one does.
            if (mouse->button() == Qt::RightButton && index.isValid() && !onSelected) SelectItem(index.row());
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!dragAndDrop_ || pressButton_ == Qt::NoButton || !(mouse->buttons() & pressButton_))
                return false;
            // The distance is horizontal plus vertical travel. With a threshold of 10, going from
            // (50,50) to (54,55) makes 9 and does nothing; (55,55) makes 10 and starts the drag.
            if ((mouse->position().toPoint() - pressPoint_).manhattanLength() <
                QApplication::startDragDistance())
                return false;
            const bool right = pressButton_ == Qt::RightButton;
            // Disarmed before the drag, which runs its own event loop until the drop, so later
            // moves cannot start a second one. The button is copied first because StartDrag needs
            // it.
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
            // A drag-image block of a view type that no list has: the drag is refused.
            if (event->type() == QEvent::DragEnter && CUI_ImageDropTarget::CheckImage(drop->mimeData()) ==
                                                          CUI_ImageDropTarget::ImageCheck::kRefused) {
                drop->ignore();
                return true;
            }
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
                // When the enter message yields no effect, the drag-over answer is used, so the
                // cursor is right from the first event on.
                if (effect == 0) effect = OnDragOver(info);
            } else if (event->type() == QEvent::DragMove) {
                effect = OnDragOver(info);
            } else {
                // Local files are handed over one by one before the drop message is relayed; URLs
                // that are not local files are skipped.
                if (acceptFiles_ && info.data && info.data->hasUrls())
                    for (const QUrl& url : info.data->urls())
                        if (url.isLocalFile()) OnDropFile(info.listRow, url.toLocalFile().toStdString());
                effect = RelayDrag(UWM_DD_DROP, info) ? info.dropEffect : 0;
            }
            const Qt::DropAction action = ToDropAction(effect);
            if (action == Qt::IgnoreAction) {
                // An ignored enter would stop Qt from sending the following moves, so a refusal is
                // passed on only for moves and drops.
                if (event->type() != QEvent::DragEnter) drop->ignore();
            } else {
                // The chosen action may differ from the proposed one, so it is set explicitly
                // before accepting.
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
            // The labels take their size from the viewport and must follow it; false lets the view
            // do its own resize work.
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
        // Only the top edge moves: a viewport 300 pixels high gives a label from y 10 that is 290
        // high.
        label->setGeometry(viewport->rect().adjusted(0, 10, 0, 0));
        label->setVisible(RowCount() == 0 && !emptyText_.isEmpty());
    }
}

}  // namespace brisquel::controls
