/*
 * Tracks the one action that later steps of a gesture may still extend. The action is either held
 * here, owned and not yet executed, or already owned by the history and merely remembered by
 * address. PendingAction therefore confirms that address against the newest history entry before
 * anyone uses it.
 */
#include "designer/editor/view/ActionView.h"

#include <algorithm>

#include "designer/editor/undo/UndoManager.h"

namespace brisquel::designer {

bool ActionView::IsSelected(const CDrawObj* object) const {
    const ObjectPtrList& selection = MutableSelection();
    return std::find(selection.begin(), selection.end(), object) != selection.end();
}

CAction* ActionView::PendingAction() const {
    if (pending_ == nullptr) return nullptr;
    if (held_ && held_.get() == pending_) return pending_;
    // The history owns executed actions: only its newest entry is still the pending one.
    CUndoManager* undo = TheUndoManager();
    const CActionManager* manager =
        undo != nullptr ? undo->Find(&const_cast<ActionView*>(this)->Document()) : nullptr;
    // Compares addresses without dereferencing pending_, since the history may already have
    // deleted that action. Between SetPendingAction and Execute the new action is not yet on top,
    // so the answer is null then too.
    if (manager == nullptr || manager->NewestUndo() != pending_) return nullptr;
    return pending_;
}

bool ActionView::NoOpenAction() const {
    const CAction* pending = PendingAction();
    return pending == nullptr || pending->IsFinalized();
}

void ActionView::SetPendingAction(CAction* action) {
    // A different held action is executed first, so that it enters the history ahead of the new
    // one.
    if (held_ && held_.get() != action) ExecuteHeldAction();
    pending_ = action;
}

void ActionView::HoldPendingAction(std::unique_ptr<CAction> action) {
    if (held_) ExecuteHeldAction();
    pending_ = action.get();
    held_ = std::move(action);
}

void ActionView::ExecuteHeldAction() {
    if (!held_) return;
    // From Execute on, the history owns the action.
    CAction* action = held_.release();
    action->Execute();
}

void ActionView::FinalizePendingAction() {
    const bool wasHeld = static_cast<bool>(held_);
    ExecuteHeldAction();
    if (CAction* pending = PendingAction(); pending != nullptr && !pending->IsFinalized())
        pending->Finalize();
    // If no history took the held action, pending_ no longer names a usable action and is cleared.
    if (wasHeld && PendingAction() == nullptr) pending_ = nullptr;
}

void ActionView::ForgetPendingAction() {
    // A held action is destroyed without being executed, so it never reaches the history.
    held_.reset();
    pending_ = nullptr;
}

}  // namespace brisquel::designer
