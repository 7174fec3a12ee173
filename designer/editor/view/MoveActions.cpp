/*
 * Records resizes, drags and arrow-key nudges so they can be undone. The mouse or key code changes
 * the objects itself; an action only keeps the state from before, taken in its constructor, so it
 * must be made before the first change. Undo and redo run the same exchange of current and kept
 * state, which is why they must alternate.
 */
#include "designer/editor/view/MoveActions.h"

namespace brisquel::designer {

CSizeAction::CSizeAction(ActionView& view, int handle, LabelPoint point, CDrawObj* object)
    : CMAction(view, kNameResize), object_(object), handle_(handle), point_(point), kept_(object->Clone()) {}

void CSizeAction::Execute() {
    if (IsExecuted()) return;
    Finalize();
    CMAction::Execute();
}

void CSizeAction::Swap() {
    AreaScope scope(*this);
    Redraw(object_);
    // Cloned before the restore overwrites it; this becomes the state the next call brings back.
    std::unique_ptr<CDrawObj> now = object_->Clone();
    RestoreObjectState(*object_, *kept_);
    kept_ = std::move(now);
    Redraw(object_);
}

void CSizeAction::Unexecute() {
    Swap();
    CMAction::Unexecute();
}

void CSizeAction::Reexecute() {
    Swap();
    CMAction::Reexecute();
}

CMoveAction::CMoveAction(ActionView& view, const ObjectPtrList& selection)
    : CMAction(view, kNameMove), objects_(selection) {
    for (const CDrawObj* object : objects_) positions_.push_back(object->position);
}

void CMoveAction::Execute() {
    if (IsExecuted()) return;
    Finalize();
    CMAction::Execute();
}

// An object dragged from A to B has A kept: undo moves it to A and keeps B, redo the reverse.
// Redrawing before and after covers both places.
void CMoveAction::Perform() {
    AreaScope scope(*this);
    RedrawList(objects_);
    const ViewContext context = view_.Context();
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        const LabelRect now = objects_[i]->position;
        objects_[i]->MoveTo(positions_[i], &context);
        positions_[i] = now;
    }
    RedrawList(objects_);
}

void CMoveAction::Unexecute() {
    Perform();
    CMAction::Unexecute();
}

void CMoveAction::Reexecute() {
    Perform();
    CMAction::Reexecute();
}

CMoveSingleAction::CMoveSingleAction(ActionView& view, const ObjectPtrList& objects)
    : CMAction(view, kNameMoveByArrows), objects_(objects) {
    for (const CDrawObj* object : objects_) positions_.push_back(object->position);
}

// Does not call Finalize, unlike the other two, so later nudges can join.
void CMoveSingleAction::Execute() {
    if (IsExecuted()) return;
    CMAction::Execute();
}

void CMoveSingleAction::Swap() {
    AreaScope scope(*this);
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        const LabelRect now = objects_[i]->position;
        objects_[i]->MoveTo(positions_[i]);
        positions_[i] = now;
        Redraw(objects_[i]);
    }
}

void CMoveSingleAction::Unexecute() {
    Swap();
    CMAction::Unexecute();
}

void CMoveSingleAction::Reexecute() {
    Swap();
    CMAction::Reexecute();
}

}  // namespace brisquel::designer
