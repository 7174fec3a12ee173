/*
 * Undo and redo for edits that are made outside the actions themselves. The constructor records
 * the state before the edit and Execute the state after it; neither changes the document.
 * Unexecute and Reexecute hand the matching record to Apply, which writes it back inside an
 * AreaScope and asks for a repaint.
 */
#include "designer/editor/view/PropertyActions.h"

namespace brisquel::designer {

CPaperAction::CPaperAction(ActionView& view)
    : CMAction(view, kNamePaper), before_(view.Document().Paper()), after_(before_) {}

void CPaperAction::Execute() {
    if (IsExecuted()) return;
    after_ = view_.Document().Paper(Area());
    Finalize();
    CMAction::Execute();
}

void CPaperAction::Apply(const PAPERINFO& paper) {
    {
        AreaScope scope(*this);
        view_.Document().SetPaper(paper);
    }
    view_.InvalidateAll();
}

void CPaperAction::Unexecute() {
    Apply(before_);
    CMAction::Unexecute();
}

void CPaperAction::Reexecute() {
    Apply(after_);
    CMAction::Reexecute();
}

CEditMultiAction::CEditMultiAction(ActionView& view, const ObjectPtrList& objects)
    : CMAction(view, kNameEditMulti), targets_(objects) {
    for (const CDrawObj* target : targets_) before_.push_back(target->Clone());
}

void CEditMultiAction::Execute() {
    // A second pass would append another set of clones to after_, which has to match targets_
    // index by index.
    if (IsExecuted()) return;
    for (const CDrawObj* target : targets_) after_.push_back(target->Clone());
    Finalize();
    CMAction::Execute();
}

void CEditMultiAction::Apply(const std::vector<std::unique_ptr<CDrawObj>>& clones) {
    AreaScope scope(*this);
    for (std::size_t i = 0; i < targets_.size() && i < clones.size(); ++i) {
        CDrawObj* target = targets_[i];
        // A moved object also needs its old place repainted.
        if (target->position != clones[i]->position) Redraw(target);
        // The object itself stays and only its state is overwritten, so the plain pointers in
        // targets_ serve the next undo or redo too.
        RestoreObjectState(*target, *clones[i]);
        Redraw(target);
    }
}

void CEditMultiAction::Unexecute() {
    Apply(before_);
    CMAction::Unexecute();
}

void CEditMultiAction::Reexecute() {
    Apply(after_);
    CMAction::Reexecute();
}

}  // namespace brisquel::designer
