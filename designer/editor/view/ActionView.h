#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "designer/document/DrawDoc.h"
#include "designer/editor/undo/Action.h"

namespace brisquel::designer {

using ObjectPtrList = std::vector<CDrawObj*>;

// Update hints of the editing view: 0 redraw everything, 1 one object, 2 a list (none: the
// selection), 3 a list that leaves the selection (ignored when it is the selection itself).
enum UpdateHint : int { kHintAll = 0, kHintObject = 1, kHintList = 2, kHintRemoved = 3 };

// What an edit action needs of the editing view. The view keeps the newest action that it, its
// tools or its panels made (the pending action) and the paste count; an action that is still
// open absorbs later steps of the same gesture. Lives on the user-interface thread.
class ActionView {
public:
    virtual ~ActionView() = default;

    virtual CDrawDoc& Document() = 0;
    // The selected objects, in the order they were selected.
    virtual ObjectPtrList& Selection() = 0;
    // With add false the selection is emptied first; with no object the tools' defaults are
    // reset and the panels show them.
    virtual void Select(CDrawObj* object, bool add) = 0;
    virtual void Update(int hint, CDrawObj* object, const ObjectPtrList* list) = 0;
    virtual void InvalidateAll() = 0;
    virtual void TakeFocus() = 0;
    // What object edits made through this view lend to the objects (modifiers, redraw).
    virtual ViewContext Context() = 0;
    // The bytes of the label objects on the clipboard, or nothing when it holds none.
    virtual std::optional<std::vector<std::uint8_t>> ClipboardObjects() = 0;

    bool IsSelected(const CDrawObj* object) const;
    void ClearSelection() { Selection().clear(); }

    // The pending action, or null when there is none or it has left the history's top (undone,
    // or deleted by the history): only the newest entry can still be open.
    CAction* PendingAction() const;
    // True when no action is open: none is pending or the pending one is finalized.
    bool NoOpenAction() const;
    // Makes an executed (recorded) action the pending one.
    void SetPendingAction(CAction* action);
    // Keeps an action made but not yet executed (a drag's move) as the pending one; the view
    // owns it until it is executed.
    void HoldPendingAction(std::unique_ptr<CAction> action);
    // Executes a held action, handing it to the history.
    void ExecuteHeldAction();
    // Closes the pending action: a held one is executed first so its change is recorded.
    void FinalizePendingAction();
    // The history was cleared (save, new, open): the pending action is gone.
    void ForgetPendingAction();

    int pasteCount = 0;

private:
    ObjectPtrList& MutableSelection() const { return const_cast<ActionView*>(this)->Selection(); }

    CAction* pending_ = nullptr;
    std::unique_ptr<CAction> held_;
};

}  // namespace brisquel::designer
