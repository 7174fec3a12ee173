#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "designer/editor/undo/ActionManager.h"

namespace brisquel::designer {

// The program's one undo manager: maps each owner (the label document) to the action manager
// that holds its history. Operations on an owner that is not registered do nothing (and the
// Can* queries answer false).
class CUndoManager {
public:
    CUndoManager() = default;
    virtual ~CUndoManager() = default;
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    // A second registration keeps the history and changes only the depth and the callback.
    virtual void Register(void* owner, int maxDepth, UndoCallback callback);
    virtual void Unregister(void* owner);
    virtual void Do(void* owner, CAction* action);
    virtual void Undo(void* owner, int count);
    virtual bool CanUndo(void* owner, int count) const;
    virtual void Redo(void* owner, int count);
    virtual bool CanRedo(void* owner, int count) const;

    CActionManager* Find(void* owner) const;
    void Clear(void* owner);

private:
    std::vector<std::pair<void*, std::unique_ptr<CActionManager>>> managers_;
};

// The program-wide undo manager through which actions record themselves. The application
// creates it at start-up and installs it here; null when none is installed.
CUndoManager* TheUndoManager();
void SetTheUndoManager(CUndoManager* manager);

}  // namespace brisquel::designer
