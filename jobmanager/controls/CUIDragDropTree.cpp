// The drag-and-drop tree's items, drop hooks and subtree moves.
#include "jobmanager/controls/CUIDragDropTree.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <utility>

#include "jobmanager/controls/CTreeItemDelegate.h"
#include "jobmanager/controls/CUI_TreeDropTarget.h"
#include "jobmanager/controls/DropEffects.h"

namespace brisquel::controls {

CUIDragDropTree::CUIDragDropTree(QWidget* parent, bool dragAndDrop)
    : QTreeView(parent),
      model_(new CTreeItemModel(this)),
      dropTarget_(std::make_unique<CUI_TreeDropTarget>(*this)),
      dragAndDrop_(dragAndDrop),
      scrollBarHeight_(style()->pixelMetric(QStyle::PM_ScrollBarExtent)) {
    // selectionModel() is null until a model is set, and SelectItem and GetSelectedItem use it
    // without a check.
    setModel(model_);
    setHeaderHidden(true);
    setItemDelegate(new CTreeItemDelegate(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Label editing starts only from code, not from a click or a key.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Drags start here (BeginDrag), not in the item view's own drag code.
    setDragEnabled(false);
    setAcceptDrops(dragAndDrop_);
    viewport()->setAcceptDrops(dragAndDrop_);
    scrollTimer_.setInterval(kScrollIntervalMs);
    // The timer is only set up here, not started. Each tick asks for the cursor position anew, so
    // scrolling can go on while the mouse rests.
    connect(&scrollTimer_, &QTimer::timeout, this, [this] { OnScrollTimer(CursorPos()); });
}

CUIDragDropTree::~CUIDragDropTree() {
    EndDragImage();
    // The items go deepest first: a deep tree must not be torn down by recursion.
    model_->RemoveAll();
}

QStandardItem* CUIDragDropTree::InsertTreeItem(QStandardItem* parent, const TreeItemFields& fields,
                                               TreeInsertAfter after) {
    return model_->Insert(parent, fields, after);
}

TreeItemFields CUIDragDropTree::GetTreeItem(QStandardItem* item) const {
    return item ? CTreeItemModel::Fields(*item) : TreeItemFields{};
}

void CUIDragDropTree::DeleteItem(QStandardItem* item) {
    model_->Remove(item);
}

void CUIDragDropTree::DeleteAllItems() {
    model_->RemoveAll();
}

QStandardItem* CUIDragDropTree::ItemFromIndex(const QModelIndex& index) const {
    // An index of another model gives null, so callers may pass on whatever index they were given.
    return index.isValid() && index.model() == model_ ? model_->itemFromIndex(index) : nullptr;
}

QModelIndex CUIDragDropTree::IndexFromItem(const QStandardItem* item) const {
    return item && item->model() == model_ ? model_->indexFromItem(item) : QModelIndex();
}

QStandardItem* CUIDragDropTree::HitTest(QPoint viewportPoint) const {
    return ItemFromIndex(indexAt(viewportPoint));
}

QStandardItem* CUIDragDropTree::GetRootItem() const {
    // Null for an empty tree.
    return model_->invisibleRootItem()->child(0);
}

QStandardItem* CUIDragDropTree::GetSelectedItem() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // Single selection mode leaves at most one selected item, so the front one is the answer.
    return selected.isEmpty() ? nullptr : ItemFromIndex(selected.front());
}

void CUIDragDropTree::SelectItem(QStandardItem* item) {
    const QModelIndex index = IndexFromItem(item);
    // A null item, or one of another model, clears the selection but leaves the current index
    // alone.
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    scrollTo(index);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

QStandardItem* CUIDragDropTree::GetDropHilightItem() const {
    return ItemFromIndex(dropHilight_);
}

void CUIDragDropTree::SelectDropTarget(QStandardItem* item) {
    // The old index is kept because the member is overwritten before the repaint. Both rows need
    // one: the old row to lose the highlight, the new one to gain it. A null item just removes the
    // highlight.
    const QModelIndex old = dropHilight_;
    dropHilight_ = IndexFromItem(item);
    if (old.isValid()) update(old);
    if (dropHilight_.isValid()) update(dropHilight_);
}

QStandardItem* CUIDragDropTree::GetFirstVisibleItem() const {
    return HitTest(QPoint(1, 1));
}

QStandardItem* CUIDragDropTree::GetLastVisibleItem() const {
    QModelIndex index = indexAt(QPoint(1, 1));
    QModelIndex last;
    const int height = viewport()->height();
    // A row counts as soon as its top edge is inside the viewport, even when it is cut off. With a
    // height of 100 and rows of 30 starting at 0, the row at 90 is the last and the one at 120
    // ends the loop.
    while (index.isValid() && visualRect(index).top() < height) {
        last = index;
        index = indexBelow(index);
    }
    return ItemFromIndex(last);
}

void CUIDragDropTree::SetImageList(std::vector<QIcon> images) {
    images_ = std::move(images);
    viewport()->update();
}

QIcon CUIDragDropTree::Image(int image) const {
    // The null icon stands for no image; the delegate tests for it before it replaces the option's
    // icon.
    if (image < 0 || static_cast<std::size_t>(image) >= images_.size()) return {};
    return images_[static_cast<std::size_t>(image)];
}

bool CUIDragDropTree::RelayDrag(ListMessage message, CDD_OleDropTargetInfo& info) {
    ListDragEvent relayed(message, info);
    // The tree gets the message first, through event(), where a derived class can handle it by
    // returning true. The base answers false for drag messages, and the parent widget is asked
    // next. With no parent, or one that does not handle it, the result is false.
    if (QCoreApplication::sendEvent(this, &relayed)) return true;
    ListDragEvent toParent(message, info);
    return parentWidget() && QCoreApplication::sendEvent(parentWidget(), &toParent);
}

std::uint32_t CUIDragDropTree::OnDragOver(CDD_OleDropTargetInfo& info) {
    QStandardItem* item = HitTest(info.point);
    if (!item) return 0;
    // The highlight, the drop item and info.treeItem are set before the relay, so that the handler
    // finds the item under the cursor in place.
    SelectDropTarget(item);
    dropItem_ = IndexFromItem(item);
    info.treeItem = item;
    // The effect counts only if somebody handled the message; otherwise the answer is 0, no drop.
    if (!RelayDrag(UWM_DD_DRAGOVER, info)) return 0;
    // Ctrl held over a folder opens it, so a drag can reach deeper folders.
    if ((info.modifiers & Qt::ControlModifier) && model_->hasChildren(IndexFromItem(item)))
        expand(IndexFromItem(item));
    return info.dropEffect;
}

bool CUIDragDropTree::IsDescendant(QStandardItem* item, QStandardItem* ancestor) const {
    // The walk starts with the item itself, so an item counts as its own descendant. A null item
    // gives false.
    for (QStandardItem* walk = item; walk; walk = walk->parent())
        if (walk == ancestor) return true;
    return false;
}

// Copies the item and its subtree under `newParent` (the top level for null), then removes the old
// children; the item itself stays, childless. `newParent` must lie outside the subtree, or the
// copies would be met as further children to copy. DropDraggedItem rules that out before it sends
// the drop.
bool CUIDragDropTree::MoveItem(QStandardItem* item, QStandardItem* newParent) {
    if (!item || item->model() != model_) return false;
    // Copies first, depth first in the order the items stand, each under the copy of its
    // parent; the explicit stack lets a subtree of any depth move. Then the old children
    // go, deepest first.
    struct Step {
        QStandardItem* source;
        QStandardItem* target;
    };
    std::vector<Step> stack{{item, newParent}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        TreeItemFields fields = GetTreeItem(step.source);
        // The text is cut before the insertion, so the sorted place is found with the text the
        // copy will really have.
        fields.text.truncate(255);
        QStandardItem* copy = InsertTreeItem(step.target, fields, TreeInsertAfter::Sort());
        // The hook runs before the children are copied, so the copy has none yet.
        OnItemCopied(copy);
        // Children are pushed from last to first so that row 0 is popped first. As sorting places
        // a new item after equal texts, siblings with the same text keep their order.
        for (int row = step.source->rowCount() - 1; row >= 0; --row)
            if (QStandardItem* child = step.source->child(row)) stack.push_back({child, copy});
    }
    while (item->rowCount() > 0) DeleteItem(item->child(0));
    return true;
}

void CUIDragDropTree::DropDraggedItem(bool move) {
    EndDragImage();
    QStandardItem* dragged = DraggedItem();
    QStandardItem* drop = DropItem();
    if (!dragged || !drop || drop == dragged) return;
    // Refuses a drop inside the dragged subtree, and one on the present parent, where the item
    // already is.
    if (IsDescendant(drop, dragged) || dragged->parent() == drop) return;
    CDD_OleDropTargetInfo info;
    info.window = this;
    info.treeItem = drop;
    info.dropEffect = move ? kDropEffectMove : kDropEffectCopy;
    // Nothing is moved or copied here: the handler of the message does that, guided by the effect,
    // and its answer is not used.
    RelayDrag(UWM_DD_DROP, info);
}

void CUIDragDropTree::OnDropFile(QStandardItem*, const std::string&) {}

void CUIDragDropTree::OnItemCopied(QStandardItem*) {}

bool CUIDragDropTree::OnPrepareDropMenu(QMenu&) {
    return true;
}

std::unique_ptr<QMenu> CUIDragDropTree::CreateDropMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("menu%1").arg(kDropMenu));
    const std::pair<const char*, int> items[] = {
        {"&Move Here", kCmdMoveHere}, {"&Copy Here", kCmdCopyHere}, {"C&ancel", kCmdCancel}};
    // Each action carries its command as data, which TrackPopupCommand reads back, so the texts
    // can change without touching the commands.
    for (const auto& [text, command] : items) menu->addAction(QString::fromLatin1(text))->setData(command);
    menu->setDefaultAction(menu->actions().front());
    return menu;
}

int CUIDragDropTree::TrackPopupCommand(QMenu& menu, QPoint globalPos) {
    const QAction* chosen = menu.exec(globalPos);
    // A menu closed without a choice gives 0, while the Cancel entry gives kCmdCancel.
    return chosen ? chosen->data().toInt() : 0;
}

void CUIDragDropTree::PrepareItemOption(QStyleOptionViewItem&, QStandardItem*) {}

void CUIDragDropTree::FinishItemPaint(const QStyleOptionViewItem&, QStandardItem*) {}

void CUIDragDropTree::CommitLabel(QStandardItem* item, const QString& text) {
    // Only the text changes; images, item data and the children flag keep their values.
    item->setText(text);
}

QPoint CUIDragDropTree::CursorPos() const {
    return QCursor::pos();
}

bool CUIDragDropTree::event(QEvent* event) {
    // The base handles no drag message: each goes on to the parent. (QObject would take
    // any event of the user range as handled.)
    switch (static_cast<int>(event->type())) {
        case UWM_DD_DRAGENTER:
        case UWM_DD_DRAGLEAVE:
        case UWM_DD_DROP:
        case UWM_DD_DRAGOVER:
        case UWM_DD_BEGINDRAG:
            // False here is what makes RelayDrag go on to the parent; true would end the relay at
            // the tree.
            return false;
        default:
            return QTreeView::event(event);
    }
}

void CUIDragDropTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (!dropHilight_.isValid() || index != dropHilight_) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The drop target is drawn as a selected row.
    QStyleOptionViewItem hilight = option;
    // Only the state used for painting changes; the selection model keeps the real selection
    // during the drag.
    hilight.state |= QStyle::State_Selected;
    QTreeView::drawRow(painter, hilight, index);
}

void CUIDragDropTree::dragEnterEvent(QDragEnterEvent* event) {
    // This handler and the three below do not call the base class, so the item view's own drop
    // handling stays out and the drop target alone answers the event.
    dropTarget_->OnDragEnter(event);
}

void CUIDragDropTree::dragMoveEvent(QDragMoveEvent* event) {
    dropTarget_->OnDragOver(event);
}

void CUIDragDropTree::dragLeaveEvent(QDragLeaveEvent*) {
    dropTarget_->OnDragLeave();
}

void CUIDragDropTree::dropEvent(QDropEvent* event) {
    dropTarget_->OnDrop(event);
}

}  // namespace brisquel::controls
