/*
 * Ties undo actions to the editing view, its document and the document area in which they were
 * made. The document's address is the history key, the same one ActionView uses to look up its
 * pending action. AreaScope switches the document to the action's area for a while, and
 * RestoreObjectState copies a saved object's state back into the live one.
 */
#include "designer/editor/view/CMAction.h"

#include "designer/document/DrawPoly.h"
#include "designer/document/DrawText.h"

namespace brisquel::designer {

const char* ActionName(std::uint32_t nameId) {
    switch (nameId) {
        case kNameAdd:
            return "Add an object";
        case kNameResize:
            return "Resize";
        case kNameMove:
            return "Move";
        case kNamePaper:
            return "change Background";
        case kNameMovePosition:
            return "Move position";
        case kNameDelete:
            return "Delete the selections";
        case kNamePaste:
            return "paste";
        case kNameEditMulti:
            return "Change properties of multiple objects";
        case kNameMoveByArrows:
            return "Move a object by arrows";
        default:
            return "";
    }
}

// The area is read once, here, so an action must be constructed while its own area is current.
CMAction::CMAction(ActionView& view, std::uint32_t nameId)
    : CAction(&view.Document(), nameId, true, ActionName(nameId)),
      view_(view),
      area_(view.Document().currentArea) {}

void CMAction::Unexecute() {
    CAction::Unexecute();
    view_.TakeFocus();
}

void CMAction::Reexecute() {
    CAction::Reexecute();
    view_.TakeFocus();
}

// previous_ is read before the switch below. For an action of area 1 while area 0 is current,
// previous_ is 0 and Shown answers false; the destructor then puts 0 back, on early returns and
// exceptions too.
CMAction::AreaScope::AreaScope(const CMAction& action)
    : doc_(action.view_.Document()), previous_(doc_.currentArea) {
    doc_.currentArea = action.area_;
}

CMAction::AreaScope::~AreaScope() {
    doc_.currentArea = previous_;
}

void RestoreObjectState(CDrawObj& target, const CDrawObj& saved) {
    target.CopyAttributes(saved);
    target.position = saved.position;
    target.aspectRatio = saved.aspectRatio;
    auto* poly = dynamic_cast<CDrawPoly*>(&target);
    const auto* savedPoly = dynamic_cast<const CDrawPoly*>(&saved);
    if (poly != nullptr && savedPoly != nullptr) {
        poly->points = savedPoly->points;
        // The restored list may be shorter than the present one, so an index into the old points
        // cannot be kept.
        poly->selectedPoint = -1;
    }
    // A text rebuilds its outlines from the restored fields (a straight one sizes itself).
    if (dynamic_cast<CDrawText*>(&target) != nullptr && target.document != nullptr) target.UpdateLayout();
}

}  // namespace brisquel::designer
