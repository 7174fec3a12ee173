#pragma once

#include <memory>
#include <utility>

#include "designer/editor/undo/Action.h"
#include "designer/editor/view/ActionView.h"

namespace brisquel::designer {

// Name ids of the edit actions, and their texts.
enum ActionNameId : std::uint32_t {
    kNameAdd = 61450,
    kNameResize = 61453,
    kNameMove = 61454,
    kNamePaper = 61463,
    kNameMovePosition = 61464,
    kNameDelete = 61473,
    kNamePaste = 61474,
    kNameEditMulti = 61475,
    kNameMoveByArrows = 61479,
};
const char* ActionName(std::uint32_t nameId);

// An edit action bound to the editing view: recorded under the view's document, in the area
// that was current when it was made; undo and redo happen in that area and give the keyboard
// focus back to the view. Execute runs once: a second call does nothing.
class CMAction : public CAction {
public:
    CMAction(ActionView& view, std::uint32_t nameId);

    void Unexecute() override;
    void Reexecute() override;

    int Area() const { return area_; }

protected:
    // The document switched to the action's area for the scope's life.
    class AreaScope {
    public:
        explicit AreaScope(const CMAction& action);
        ~AreaScope();
        AreaScope(const AreaScope&) = delete;
        AreaScope& operator=(const AreaScope&) = delete;

        // Whether the action's area is the one on screen (selection changes only make sense
        // there).
        bool Shown() const { return previous_ == doc_.currentArea; }

    private:
        CDrawDoc& doc_;
        int previous_;
    };

    void Redraw(CDrawObj* object) { view_.Update(kHintObject, object, nullptr); }
    void RedrawList(const ObjectPtrList& list) { view_.Update(kHintList, nullptr, &list); }
    ObjectList& AreaObjects() { return view_.Document().Objects(area_); }

    ActionView& view_;

private:
    int area_;
};

// Everything an object's state covers that an undo must put back: position, aspect ratio,
// the attributes, and a polygon's points.
void RestoreObjectState(CDrawObj& target, const CDrawObj& saved);

// The one way an edit becomes an undo step: closes the view's open pending action (a held,
// unexecuted one is executed so its change is recorded), makes the action pending and
// executes it. The document must have a history (TheUndoManager with the document
// registered, as a new or opened document is); from Execute on the history owns the action.
template <class A, class... Args>
A* CreateAction(ActionView& view, Args&&... args) {
    view.FinalizePendingAction();
    auto* action = new A(view, std::forward<Args>(args)...);  // owned by the history once executed
    view.SetPendingAction(action);
    action->Execute();
    return action;
}

// The two halves of the protocol for edits that need the action made before the change
// (a property edit clones the objects first): Begin closes the open pending action and makes
// the action; Commit makes it pending and executes it.
template <class A, class... Args>
std::unique_ptr<A> BeginAction(ActionView& view, Args&&... args) {
    view.FinalizePendingAction();
    return std::make_unique<A>(view, std::forward<Args>(args)...);
}

template <class A>
A* CommitAction(ActionView& view, std::unique_ptr<A> action) {
    A* raw = action.release();
    view.SetPendingAction(raw);
    raw->Execute();
    return raw;
}

}  // namespace brisquel::designer
