/*
 * Keeps one owner's history as two deques of actions that it owns. A recorded action goes to the
 * back of the undo stack; Undo and Redo move actions between the backs of the two stacks, and new
 * work empties the redo stack. Do, Undo and Redo end with Notify, so the callback sees the stacks
 * already settled. SetMaxDepth and Clear change the stacks without notifying.
 */
#include "designer/editor/undo/ActionManager.h"

#include <algorithm>

namespace brisquel::designer {

const char* UndoMessageName(UndoMessage message) {
    switch (message) {
        case UndoMessage::Do:
            return "UndoManager:Do";
        case UndoMessage::Undo:
            return "UndoManager:Undo";
        case UndoMessage::Redo:
            return "UndoManager:Redo";
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer.
    return "";
}

CActionManager::CActionManager(CUndoManager* undoManager, void* owner, UndoCallback callback, int maxDepth)
    : undoManager_(undoManager),
      owner_(owner),
      callback_(std::move(callback)),
      maxDepth_(std::max(maxDepth, 1)) {}

// Takes ownership before anything else, so the action is freed on every path that does not store
// it. The previous newest action is closed first, because only the top of the stack may still be
// extended.
void CActionManager::Do(CAction* raw) {
    std::unique_ptr<CAction> action(raw);
    if (!undo_.empty() && !undo_.back()->IsFinalized()) undo_.back()->Finalize();
    if (action) {
        DeleteEntries(Stack::Redo, RedoSize());
        // Makes room before the push: with a depth of 3 and three entries, the oldest goes and the
        // new one brings the size back to 3. The depth must be at least 1, or this loop would pop
        // from an empty deque.
        while (UndoSize() >= maxDepth_) {
            undo_.pop_front();
            cleanIndex_ = -1;
        }
        undo_.push_back(std::move(action));
    }
    Notify(UndoMessage::Do, 1);
}

void CActionManager::Undo(int count) {
    for (int i = 0; i < count && !undo_.empty(); ++i) {
        std::unique_ptr<CAction> action = std::move(undo_.back());
        undo_.pop_back();
        // Closed before it is reversed, so that its creator cannot add changes to a step that is
        // already undone.
        if (!action->IsFinalized()) action->Finalize();
        action->Unexecute();
        redo_.push_back(std::move(action));
    }
    Notify(UndoMessage::Undo, count);
}

bool CActionManager::CanUndo(int count) const {
    return count >= 0 && count <= UndoSize();
}

void CActionManager::Redo(int count) {
    for (int i = 0; i < count && !redo_.empty(); ++i) {
        std::unique_ptr<CAction> action = std::move(redo_.back());
        redo_.pop_back();
        action->Reexecute();
        undo_.push_back(std::move(action));
    }
    Notify(UndoMessage::Redo, count);
}

bool CActionManager::CanRedo(int count) const {
    return count >= 0 && count <= RedoSize();
}

void CActionManager::DeleteEntries(Stack stack, int count) {
    auto& entries = StackOf(stack);
    // The front holds the oldest undo step, but on the redo stack it is the step furthest from
    // being redone. Trimming therefore keeps the steps nearest to the present state.
    for (int i = 0; i < count && !entries.empty(); ++i) entries.pop_front();
}

void CActionManager::Notify(UndoMessage message, int count) {
    if (!callback_) return;
    // With a clean index of 0, one recorded action makes the size 1 and reads as modified; undoing
    // it gives 0 and reads as unmodified. An index of -1 can match no size.
    UndoNotification notification{undoManager_, message, count, cleanIndex_ != UndoSize()};
    callback_(owner_, notification);
}

void CActionManager::SetMaxDepth(int depth) {
    // The newest action must always stay in the history: its creator may still extend it.
    depth = std::max(depth, 1);
    if (UndoSize() > depth) DeleteEntries(Stack::Undo, UndoSize() - depth);
    if (RedoSize() > depth) DeleteEntries(Stack::Redo, RedoSize() - depth);
    maxDepth_ = depth;
    if (cleanIndex_ >= depth) cleanIndex_ = -1;
}

void CActionManager::Clear() {
    undo_.clear();
    redo_.clear();
    cleanIndex_ = 0;
}

}  // namespace brisquel::designer
