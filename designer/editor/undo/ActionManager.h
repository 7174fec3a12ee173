#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "designer/editor/undo/Action.h"

namespace brisquel::designer {

class CUndoManager;

// The operation a notification reports.
enum class UndoMessage : std::uint32_t { Do = 1, Undo = 2, Redo = 3 };

// The names under which the operations are known to the rest of the program.
const char* UndoMessageName(UndoMessage message);

struct UndoNotification {
    CUndoManager* undoManager = nullptr;
    UndoMessage message = UndoMessage::Do;
    int count = 0;
    bool modified = false;  // the history is not at the owner's saved state
};

using UndoCallback = std::function<void(void* owner, const UndoNotification&)>;

// The bounded undo and redo history of one owner. Owns every action on its stacks.
// Single-threaded: all of it runs on the user-interface thread.
class CActionManager {
public:
    enum class Stack { Undo, Redo };

    CActionManager(CUndoManager* undoManager, void* owner, UndoCallback callback, int maxDepth);
    virtual ~CActionManager() = default;
    CActionManager(const CActionManager&) = delete;
    CActionManager& operator=(const CActionManager&) = delete;

    // Records an executed action (takes ownership; null only finalizes and notifies).
    virtual void Do(CAction* action);
    // Undo and Redo take exactly count steps: callers check CanUndo/CanRedo first.
    virtual void Undo(int count);
    virtual bool CanUndo(int count) const;
    virtual void Redo(int count);
    virtual bool CanRedo(int count) const;
    virtual void DeleteEntries(Stack stack, int count);
    virtual void Notify(UndoMessage message, int count);

    void SetMaxDepth(int depth);
    void SetCallback(UndoCallback callback) { callback_ = std::move(callback); }
    // Empties both stacks. The empty history is the owner's state as it is now saved, so the
    // clean index goes back to 0: undoing to it again reads as unmodified.
    void Clear();

    int UndoSize() const { return static_cast<int>(undo_.size()); }
    int RedoSize() const { return static_cast<int>(redo_.size()); }
    int CleanIndex() const { return cleanIndex_; }
    int MaxDepth() const { return maxDepth_; }
    const CAction* NewestUndo() const { return undo_.empty() ? nullptr : undo_.back().get(); }

private:
    std::deque<std::unique_ptr<CAction>>& StackOf(Stack stack) {
        return stack == Stack::Undo ? undo_ : redo_;
    }

    CUndoManager* undoManager_;
    void* owner_;
    std::deque<std::unique_ptr<CAction>> undo_;  // oldest at the front
    std::deque<std::unique_ptr<CAction>> redo_;  // next to redo at the back
    UndoCallback callback_;
    int cleanIndex_ = 0;  // -1: no undo step leads back to the saved state
    int maxDepth_;
};

}  // namespace brisquel::designer
