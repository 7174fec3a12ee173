/*
 * Adds, deletes and pastes objects as undoable actions. Ownership moves between the document and
 * the action's owned_: whichever side has the object keeps it alive, so the raw pointers stay
 * usable through undo and redo. Execute does its work once, guarded by IsExecuted; Unexecute takes
 * the change back and Reexecute applies it again. The base class call comes last, after the
 * AreaScope has ended.
 */
#include "designer/editor/view/ObjectActions.h"

#include <algorithm>

#include "designer/editor/view/LabelClipboard.h"

namespace brisquel::designer {
// object_ is declared before owned_ and so is set first. In the other order the pointer would
// already have been moved out and object_ would be null.
CAddAction::CAddAction(ActionView& view, std::unique_ptr<CDrawObj> object)
    : CMAction(view, kNameAdd), object_(object.get()), owned_(std::move(object)) {}

void CAddAction::Perform() {
    AreaScope scope(*this);
    // Leaves owned_ empty until an undo fills it again.
    view_.Document().AddObject(std::move(owned_));
    if (scope.Shown()) view_.Select(object_, false);
}

void CAddAction::Execute() {
    if (IsExecuted()) return;
    Perform();
    inDocument_ = true;
    CMAction::Execute();
}

void CAddAction::Unexecute() {
    {
        AreaScope scope(*this);
        // Asked for while the object is still in the document.
        Redraw(object_);
        owned_ = view_.Document().RemoveObject(object_);
        inDocument_ = false;
    }
    CMAction::Unexecute();
}

void CAddAction::Reexecute() {
    Perform();
    Redraw(object_);
    inDocument_ = true;
    CMAction::Reexecute();
}

CDeleteAction::CDeleteAction(ActionView& view, const ObjectPtrList& selection) : CMAction(view, kNameDelete) {
    const ObjectList& list = AreaObjects();
    std::vector<std::pair<int, CDrawObj*>> places;
    for (CDrawObj* object : selection) {
        const int index = CDrawDoc::IndexOfObject(list, object);
        // Places count from 1; an object without a place in this area's list is left out.
        if (index > 0) places.emplace_back(index, object);
    }
    // The selection may be in any order. Sorting by place gives the ascending order that Unexecute
    // relies on.
    std::sort(places.begin(), places.end());
    for (const auto& [index, object] : places) {
        indices_.push_back(index);
        objects_.push_back(object);
    }
}

void CDeleteAction::Perform() {
    AreaScope scope(*this);
    // Goes from the last object to the first, so owned_ ends up in reverse order. Unexecute
    // therefore looks objects up by pointer, not by index.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
        std::unique_ptr<CDrawObj> taken = view_.Document().RemoveObject(*it);
        if (taken) owned_.push_back(std::move(taken));
    }
    view_.Update(kHintRemoved, nullptr, &objects_);
    detached_ = true;
}

void CDeleteAction::Execute() {
    if (IsExecuted()) return;
    Perform();
    Finalize();
    CMAction::Execute();
}

void CDeleteAction::Unexecute() {
    {
        AreaScope scope(*this);
        ObjectList& list = AreaObjects();
        // Ascending order makes each kept place right again when its turn comes. With B and C
        // deleted from A B C D, the list is A D: B goes to index 1, then C to index 2, giving A B
        // C D. Starting with C would give A B D C.
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            CDrawObj* object = objects_[i];
            auto own =
                std::find_if(owned_.begin(), owned_.end(), [&](const auto& o) { return o.get() == object; });
            if (own == owned_.end()) continue;
            const auto at = static_cast<std::size_t>(indices_[i] - 1);
            if (at < list.size())
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(*own));
            else
                list.push_back(std::move(*own));
            // The slot is null after the move, so it is taken out.
            owned_.erase(own);
            object->UpdateLayout();
        }
        owned_.clear();
        detached_ = false;
        view_.Update(kHintList, nullptr, &objects_);
    }
    CMAction::Unexecute();
}

void CDeleteAction::Reexecute() {
    Perform();
    CMAction::Reexecute();
}

CPasteAction::CPasteAction(ActionView& view) : CMAction(view, kNamePaste) {}

void CPasteAction::Execute() {
    if (IsExecuted()) return;
    {
        AreaScope scope(*this);
        view_.Update(kHintList, nullptr, nullptr);
        // Cleared first, so that afterwards only the pasted objects are selected.
        view_.ClearSelection();
        // Read into a list of our own: data that fails to read adds nothing at all.
        if (auto bytes = view_.ClipboardObjects()) {
            if (auto pasted = DecodeClipboardObjects(*bytes)) {
                // With pasteCount 0 the step is 10, with 1 it is 20. The negative y offset moves
                // the objects down.
                const int step = 10 * (view_.pasteCount + 1);
                for (auto& object : *pasted) {
                    object->Offset(step, -step);
                    CDrawObj* raw = view_.Document().AddObject(std::move(object));
                    objects_.push_back(raw);
                    if (scope.Shown()) view_.Selection().push_back(raw);
                }
            }
        }
        RedrawList(view_.Selection());
        inDocument_ = true;
        ++view_.pasteCount;
    }
    Finalize();
    CMAction::Execute();
}

void CPasteAction::Unexecute() {
    {
        AreaScope scope(*this);
        // Sent before the objects leave the document.
        view_.Update(kHintRemoved, nullptr, &objects_);
        for (CDrawObj* object : objects_) {
            std::unique_ptr<CDrawObj> taken = view_.Document().RemoveObject(object);
            if (taken) owned_.push_back(std::move(taken));
        }
        // Matches the increment in Execute and Reexecute, so a paste after an undo gets the same
        // offset again.
        --view_.pasteCount;
        inDocument_ = false;
    }
    CMAction::Unexecute();
}

// Puts the same objects back instead of reading the clipboard, which may have changed. They were
// shifted in Execute and must not be offset again. Following objects_ keeps their order among
// themselves.
void CPasteAction::Reexecute() {
    {
        AreaScope scope(*this);
        view_.Update(kHintList, nullptr, nullptr);
        for (CDrawObj* object : objects_) {
            auto own =
                std::find_if(owned_.begin(), owned_.end(), [&](const auto& o) { return o.get() == object; });
            if (own == owned_.end()) continue;
            std::unique_ptr<CDrawObj> back = std::move(*own);
            owned_.erase(own);
            view_.Document().AddObject(std::move(back));
        }
        RedrawList(objects_);
        ++view_.pasteCount;
        inDocument_ = true;
    }
    CMAction::Reexecute();
}

}  // namespace brisquel::designer
