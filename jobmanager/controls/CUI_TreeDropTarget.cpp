/*
 * Translates between Qt's drag events and the tree's drop records: the handlers fill a record,
 * pass it to the tree, and for moves and drops turn the resulting effect bits back into a Qt
 * action. Enter and move store the buttons and modifiers that the drop reads later, so a drop
 * relies on the events before it. Both ways a drag can end here, drop and leave, stop the scroll
 * timer and clear the highlight.
 */
#include "jobmanager/controls/CUI_TreeDropTarget.h"

#include <QUrl>

#include "jobmanager/controls/CUIDragDropTree.h"
#include "jobmanager/controls/DropEffects.h"

namespace brisquel::controls {
namespace {

// One local file among the URLs is enough; OnDrop skips the others one by one.
bool HasLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}

}  // namespace

// Several bits give one action: copy and move together yield MoveAction. No known bit yields
// IgnoreAction, which the handlers answer with ignore().
Qt::DropAction DropActionOf(std::uint32_t effect) {
    if (effect & kDropEffectMove) return Qt::MoveAction;
    if (effect & kDropEffectCopy) return Qt::CopyAction;
    if (effect & kDropEffectLink) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

Qt::DropActions DropActionsOf(std::uint32_t effects) {
    Qt::DropActions actions;
    if (effects & kDropEffectCopy) actions |= Qt::CopyAction;
    if (effects & kDropEffectMove) actions |= Qt::MoveAction;
    if (effects & kDropEffectLink) actions |= Qt::LinkAction;
    return actions;
}

void CUI_TreeDropTarget::OnDragEnter(QDragEnterEvent* event) {
    // This check comes first so that a refused drag neither starts the timer nor reaches the tree.
    if (CheckImage(event->mimeData()) == ImageCheck::kRefused) {
        event->ignore();
        return;
    }
    tree_.StartScrollTimer();
    // Kept apart from buttons_, which every move overwrites, because OnDrop needs to know which
    // button began the drag.
    enterButtons_ = event->buttons();
    modifiers_ = event->modifiers();
    buttons_ = event->buttons();
    CDD_OleDropTargetInfo info;
    info.window = &tree_;
    info.point = event->position().toPoint();
    info.data = event->mimeData();
    info.modifiers = modifiers_;
    info.buttons = buttons_;
    info.treeItem = tree_.GetDropHilightItem();
    tree_.RelayDrag(UWM_DD_DRAGENTER, info);
    // The entry only has to be taken: each move's answer decides where a drop may go.
    event->acceptProposedAction();
}

void CUI_TreeDropTarget::OnDragOver(QDragMoveEvent* event) {
    modifiers_ = event->modifiers();
    buttons_ = event->buttons();
    CDD_OleDropTargetInfo info;
    info.window = &tree_;
    info.point = event->position().toPoint();
    info.data = event->mimeData();
    info.modifiers = modifiers_;
    info.buttons = buttons_;
    std::uint32_t effect = tree_.OnDragOver(info);
    // A file list may always be dropped: its files go to OnDropFile.
    if (effect == 0 && tree_.AcceptFiles() && HasLocalFiles(event->mimeData())) effect = kDropEffectCopy;
    const Qt::DropAction action = DropActionOf(effect);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The action is set explicitly because acceptProposedAction would put Qt's proposed action in
    // place of the tree's choice.
    event->setDropAction(action);
    event->accept();
}

void CUI_TreeDropTarget::OnDrop(QDropEvent* event) {
    tree_.StopScrollTimer();
    const QPoint point = event->position().toPoint();
    const QMimeData* data = event->mimeData();
    const bool files = tree_.AcceptFiles() && HasLocalFiles(data);
    // Files go to the item under the drop point, whether or not an item is highlighted.
    if (files)
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) tree_.OnDropFile(tree_.HitTest(point), url.toLocalFile().toStdString());
    std::uint32_t effect = 0;
    // Without a highlighted item nothing is relayed and the effect stays 0.
    if (QStandardItem* target = tree_.GetDropHilightItem()) {
        CDD_OleDropTargetInfo info;
        info.window = &tree_;
        info.point = point;
        info.data = data;
        info.dropEffect =
            static_cast<std::uint32_t>(event->dropAction() == Qt::MoveAction   ? kDropEffectMove
                                       : event->dropAction() == Qt::CopyAction ? kDropEffectCopy
                                       : event->dropAction() == Qt::LinkAction ? kDropEffectLink
                                                                               : kDropEffectNone);
        info.treeItem = target;
        info.modifiers = modifiers_;
        // The button that ends a drag may already be up. If the left button was down at the entry,
        // the record still shows it here.
        info.buttons = buttons_ | (enterButtons_ & (Qt::LeftButton | Qt::RightButton));
        // The tree may change dropEffect in the record; its value counts only when the relay
        // returns true.
        if (tree_.RelayDrag(UWM_DD_DROP, info)) effect = info.dropEffect;
    }
    // Cleared only after the relay, since the target was read from the highlight.
    tree_.SelectDropTarget(nullptr);
    // Files already handed over count as a copy when the relay gave no effect.
    if (effect == 0 && files) effect = kDropEffectCopy;
    const Qt::DropAction action = DropActionOf(effect);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CUI_TreeDropTarget::OnDragLeave() {
    tree_.StopScrollTimer();
    tree_.SelectDropTarget(nullptr);
    // A leave has no position or data to pass on, so only the window is filled in.
    CDD_OleDropTargetInfo info;
    info.window = &tree_;
    tree_.RelayDrag(UWM_DD_DRAGLEAVE, info);
}

}  // namespace brisquel::controls
