/*
 * Shifts or resizes a set of registered controls when their parent changes size. SetParent stores
 * the starting size, AddControl collects controls with their flags, and MoveControls compares the
 * parent's present size with the stored ones. A pass ends by storing the new size, so the next one
 * starts from there.
 */
#include "designer/controls/CControlPos.h"

#include "designer/controls/ControlId.h"

namespace brisquel::designer {

CControlPos::CControlPos(QWidget* parent) : parent_(parent) {}

CControlPos::~CControlPos() {
    RemoveAllControls();
}

void CControlPos::SetParent(QWidget* parent) {
    parent_ = parent;
    if (parent_) {
        initialWidth_ = parent_->width();
        initialHeight_ = parent_->height();
    }
    UpdateParentSize();
}

void CControlPos::UpdateParentSize() {
    if (!parent_) return;
    lastWidth_ = parent_->width();
    lastHeight_ = parent_->height();
}

int CControlPos::AddControl(QWidget* control, int flags) {
    if (!control || !parent_) return 0;
    controls_.push_back({control, flags});
    return 1;
}

int CControlPos::AddControl(int controlId, int flags) {
    if (!parent_) return 0;
    return AddControl(FindControl(parent_, controlId), flags);
}

void CControlPos::RemoveAllControls() {
    controls_.clear();
}

void CControlPos::MoveControls() {
    if (!parent_) return;
    // Worked out once before the loop, so that every control in a pass gets the same dw and dh.
    const int dw = AnchorChange(parent_->width(), lastWidth_, initialWidth_, freeResize_);
    const int dh = AnchorChange(parent_->height(), lastHeight_, initialHeight_, freeResize_);
    for (const Entry& entry : controls_) {
        QWidget* control = entry.control;
        // Destroyed since it was added, or no longer inside the parent.
        if (!control || !parent_->isAncestorOf(control)) continue;
        // The anchoring is done in parent_'s coordinates, since a control may sit in a nested
        // widget. mapTo needs parent_ to be an ancestor, which the check above ensures.
        const QRect inParent(control->mapTo(parent_, QPoint(0, 0)), control->size());
        const QRect moved = AnchoredRect(inParent, entry.flags, dw, dh);
        // Back into the coordinates of the control's own parent (the dialog for its controls).
        const QPoint topLeft = control->parentWidget()->mapFrom(parent_, moved.topLeft());
        control->setGeometry(QRect(topLeft, moved.size()));
        control->update();
    }
    UpdateParentSize();
}

}  // namespace brisquel::designer
