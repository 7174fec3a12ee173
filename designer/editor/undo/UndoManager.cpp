/*
 * Routes each history operation to the action manager registered for the owner, comparing owners
 * by address only. It also holds the program-wide pointer through which actions find their way
 * here when they execute. An owner must be registered before its first action is recorded, or that
 * action is deleted on arrival.
 */
#include "designer/editor/undo/UndoManager.h"

#include <algorithm>

namespace brisquel::designer {
namespace {
CUndoManager* theUndoManager = nullptr;
}

CUndoManager* TheUndoManager() {
    return theUndoManager;
}

void SetTheUndoManager(CUndoManager* manager) {
    // Only the pointer is replaced: the previous manager is not deleted, and whoever installs one
    // keeps ownership of it.
    theUndoManager = manager;
}

void CUndoManager::Register(void* owner, int maxDepth, UndoCallback callback) {
    if (CActionManager* existing = Find(owner)) {
        existing->SetCallback(std::move(callback));
        existing->SetMaxDepth(maxDepth);
        return;
    }
    managers_.emplace_back(owner,
                           std::make_unique<CActionManager>(this, owner, std::move(callback), maxDepth));
}

void CUndoManager::Unregister(void* owner) {
    auto it =
        std::find_if(managers_.begin(), managers_.end(), [&](const auto& p) { return p.first == owner; });
    // Erasing the entry destroys the owner's history with every action on both stacks, so pointers
    // obtained from Find or NewestUndo for this owner are dead afterwards.
    if (it != managers_.end()) managers_.erase(it);
}

// Ownership passes in both branches. After this call the caller may use the action only if the
// owner has a history that still holds it.
void CUndoManager::Do(void* owner, CAction* action) {
    if (CActionManager* manager = Find(owner)) {
        manager->Do(action);
    } else {
        delete action;  // nobody keeps a history for it: the action ends here
    }
}

void CUndoManager::Undo(void* owner, int count) {
    if (CActionManager* manager = Find(owner)) manager->Undo(count);
}

bool CUndoManager::CanUndo(void* owner, int count) const {
    const CActionManager* manager = Find(owner);
    return manager != nullptr && manager->CanUndo(count);
}

void CUndoManager::Redo(void* owner, int count) {
    if (CActionManager* manager = Find(owner)) manager->Redo(count);
}

bool CUndoManager::CanRedo(void* owner, int count) const {
    const CActionManager* manager = Find(owner);
    return manager != nullptr && manager->CanRedo(count);
}

// A linear search over the registered owners. The managers are held by pointer, so a result stays
// valid when the vector grows, until its owner is unregistered.
CActionManager* CUndoManager::Find(void* owner) const {
    for (const auto& [key, manager] : managers_)
        if (key == owner) return manager.get();
    return nullptr;
}

void CUndoManager::Clear(void* owner) {
    if (CActionManager* manager = Find(owner)) manager->Clear();
}

}  // namespace brisquel::designer
