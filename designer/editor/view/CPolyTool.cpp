/*
 * Builds a multi-point object click by click, or freehand while the left button is held. The first
 * press creates the object and leaves its add action pending; later presses and drags append
 * points to it, and a right click, a double click or a cancel finalizes that action. drawing_
 * points at the unfinished object without owning it, and null means nothing is being drawn.
 */
#include <cmath>

#include "designer/editor/view/DrawDefaults.h"
#include "designer/editor/view/DrawTools.h"
#include "designer/editor/view/ObjectActions.h"

namespace brisquel::designer {

void CPolyTool::OnLButtonDown(ToolView& view, unsigned flags, QPoint point) {
    ToolState& state = TheToolState();
    const LabelPoint p = view.ClientToDoc(point);
    CDrawTool::OnLButtonDown(view, flags, point);
    if (drawing_ == nullptr) {
        view.CaptureMouse();
        auto poly = std::make_unique<CDrawPoly>(LabelRect{p.x, p.y, p.x, p.y});
        ApplyDefaults(*poly);
        poly->polyShape = polyShape_;
        // Taken before the move below, which hands ownership to the action.
        drawing_ = poly.get();
        // Stays open while the object is drawn.
        CreateAction<CAddAction>(view, std::move(poly));
        const ViewContext context = view.Context();
        drawing_->AddPoint(p, &context);
    } else {
        drawing_->AddPoint(p);
    }
    state.selectMode = SelectMode::None;
    state.dragHandle = drawing_->GetHandleCount();
    state.lastDocPoint = p;
    state.lastPoint = point;
    view.SetToolCursor(ToolCursor::Drawing);
}

void CPolyTool::OnMouseMove(ToolView& view, unsigned flags, QPoint point) {
    // With no left button down the move goes to the selection tool; selectMode None, set at each
    // press, keeps that from moving or resizing anything.
    if (drawing_ == nullptr || (flags & kFlagLeftButton) == 0) {
        view.SetToolCursor(ToolCursor::Cross);
        CDrawTool::FindTool(kShapeSelection)->OnMouseMove(view, flags, point);
        return;
    }
    // Freehand: a point each time the mouse has gone far enough from the last one.
    ToolState& state = TheToolState();
    const LabelPoint p = view.ClientToDoc(point);
    const LabelPoint last = drawing_->points.empty() ? p : drawing_->points.back();
    // The straight-line distance in document units must exceed the step: offsets of 3 and 4 give
    // 5, which adds a point only if kFreehandStep is below 5.
    if (std::hypot(double(p.x - last.x), double(p.y - last.y)) > kFreehandStep) drawing_->AddPoint(p);
    state.dragHandle = drawing_->GetHandleCount();
    state.lastDocPoint = p;
    state.lastPoint = point;
    view.SetToolCursor(ToolCursor::Drawing);
}

// Needs a non-empty point list; its callers check for at least three points. The bounds are
// recalculated because the removed point may have defined them.
void CPolyTool::DropLastPoint(ToolView& view) {
    drawing_->points.pop_back();
    drawing_->RecalcBounds();
    view.Update(kHintObject, drawing_, nullptr);
}

void CPolyTool::Done(ToolView& view) {
    drawing_ = nullptr;
    SelectSelectionTool();
    view.FinalizePendingAction();
}

void CPolyTool::OnRButtonDown(ToolView& view, unsigned, QPoint) {
    if (drawing_ == nullptr) return;
    const std::size_t count = drawing_->points.size();
    if (polyShape_ == CDrawPoly::polygon) {
        if (count < 3) return;
        view.ReleaseMouse();
        Done(view);
        return;
    }
    // The right press itself may have left a point on the last one, or one unit to its right.
    view.ReleaseMouse();
    if (count > 2) {
        const LabelPoint last = drawing_->points[count - 1], before = drawing_->points[count - 2];
        if (last == before || (last.x == before.x + 1 && last.y == before.y)) DropLastPoint(view);
    }
    Done(view);
}

void CPolyTool::OnLButtonDblClk(ToolView& view, unsigned, QPoint) {
    if (drawing_ == nullptr) return;
    view.ReleaseMouse();
    const std::size_t count = drawing_->points.size();
    // A closed shape needs three points: four drop to three and finish, three finish as they are,
    // and two leave drawing_ set so that more can be added.
    if (polyShape_ == CDrawPoly::polygon || polyShape_ == CDrawPoly::closedCurve) {
        if (count > 3) DropLastPoint(view);
        if (count < 3) return;  // drawing goes on
        Done(view);
        return;
    }
    // An open shape gives up its last point here, so three points finish as two.
    if (count < 3) return;
    DropLastPoint(view);
    Done(view);
}

void CPolyTool::OnCancel(ToolView& view) {
    // The object stays in the document as drawn so far.
    if (drawing_ != nullptr) view.FinalizePendingAction();
    drawing_ = nullptr;
    SelectSelectionTool();
}

}  // namespace brisquel::designer
