/*
 * Selects, moves and resizes objects with the mouse, and opens the fill choices for a single
 * selected object. A press picks one mode, trying resize, then move, then marquee, and keeps it in
 * the shared ToolState; mouse moves act on that mode and the release completes it. The rectangle,
 * text and point-drawing tools forward mouse moves here too, so the cursor is set only when the
 * selection tool is the current one.
 */
#include <cstdlib>

#include "designer/editor/view/DrawTools.h"
#include "designer/editor/view/MoveActions.h"

namespace brisquel::designer {
namespace {

// Takes shift and alt from the mouse event, so a modifier pressed or released during a drag counts
// from the next move.
ViewContext ContextOf(ToolView& view, unsigned flags) {
    ViewContext context = view.Context();
    context.shift = (flags & kFlagShift) != 0;
    context.alt = (flags & kFlagAlt) != 0;
    return context;
}

void StartResize(ToolView& view, CDrawObj* object, int handle, LabelPoint p) {
    TheToolState().selectMode = SelectMode::Size;
    if (view.NoOpenAction()) CreateAction<CSizeAction>(view, handle, p, object);
}

}  // namespace

void CSelectTool::OnLButtonDown(ToolView& view, unsigned flags, QPoint point) {
    ToolState& state = TheToolState();
    const LabelPoint p = view.ClientToDoc(point);
    state.selectMode = SelectMode::None;

    ObjectPtrList& selection = view.Selection();
    // Handles are tested only with exactly one object selected, and before the objects themselves,
    // so a handle wins over whatever lies beneath it.
    if (selection.size() == 1) {
        CDrawObj* object = selection.front();
        state.dragHandle = object->HitTest(p, true);
        // For a poly object, selectedPoint remembers the handle picked last, with -1 for none.
        // Pressing another handle selects and repaints it before the resize starts; a press off
        // the handles clears it.
        auto* poly = dynamic_cast<CDrawPoly*>(object);
        if (poly == nullptr) {
            if (state.dragHandle != 0) StartResize(view, object, state.dragHandle, p);
        } else if (state.dragHandle != 0 && state.dragHandle == poly->selectedPoint) {
            StartResize(view, object, state.dragHandle, p);
        } else if (state.dragHandle == 0) {
            if (poly->selectedPoint != -1) {
                poly->selectedPoint = -1;
                view.Update(kHintObject, poly, nullptr);
            }
        } else {
            poly->selectedPoint = state.dragHandle;
            view.Update(kHintObject, poly, nullptr);
            StartResize(view, object, state.dragHandle, p);
        }
    }

    if (state.selectMode == SelectMode::None) {
        if (CDrawObj* object = view.ObjectAt(p)) {
            state.selectMode = SelectMode::Move;
            // An object already selected leaves the selection as it is, so the drag moves the
            // whole group.
            if (!view.IsSelected(object)) view.Select(object, (flags & kFlagShift) != 0);
        }
    }

    if (state.selectMode == SelectMode::None) {
        if ((flags & kFlagShift) == 0) view.Select(nullptr, false);
        state.selectMode = SelectMode::Marquee;
        view.ShowMarquee(QRect(point, point));
    }

    state.lastDocPoint = p;
    CDrawTool::OnLButtonDown(view, flags, point);
}

void CSelectTool::OnLButtonDblClk(ToolView& view, unsigned flags, QPoint point) {
    if ((flags & kFlagShift) == 0) return;
    if (CDrawObj* object = view.ObjectAt(view.ClientToDoc(point))) view.Deselect(object);
}

void CSelectTool::OnLButtonUp(ToolView& view, unsigned flags, QPoint point) {
    ToolState& state = TheToolState();
    // The drag's move becomes one undo step.
    if (CAction* pending = view.PendingAction();
        pending != nullptr && pending->NameId() == kNameMove && !pending->IsExecuted())
        view.ExecuteHeldAction();

    if (view.HasCapture()) {
        if (state.selectMode == SelectMode::Marquee) {
            view.ShowMarquee(std::nullopt);
            // Adding suits both cases: a press without shift has already emptied the selection,
            // and a press with shift has kept it.
            view.SelectWithinRect(QRect(state.downPoint, point).normalized(), true);
        } else if (state.selectMode != SelectMode::None) {
            view.Update(kHintAll, nullptr, nullptr);
        }
    }
    CDrawTool::OnLButtonUp(view, flags, point);
}

void CSelectTool::OnMouseMove(ToolView& view, unsigned flags, QPoint point) {
    ToolState& state = TheToolState();
    // False when another tool forwards its move; the cursor that tool has set must then stay.
    const bool selecting = state.currentShape == kShapeSelection;
    if (!view.HasCapture()) {
        ObjectPtrList& selection = view.Selection();
        if (selecting && selection.size() == 1) {
            const int handle = selection.front()->HitTest(view.ClientToDoc(point), true);
            if (handle != 0) {
                view.SetToolCursor(CursorOfHandle(selection.front()->GetHandleCursor(handle)));
                return;
            }
        }
        if (selecting) CDrawTool::OnMouseMove(view, flags, point);
        return;
    }

    if (state.selectMode == SelectMode::Marquee) {
        view.ShowMarquee(QRect(state.downPoint, point).normalized());
        CDrawTool::OnMouseMove(view, flags, point);
        return;
    }

    const LabelPoint p = view.ClientToDoc(point);
    // The step since the previous move, not since the press: from (100, 50) to (103, 48) gives dx
    // 3 and dy -2, which shift each selected object's rectangle.
    const int dx = p.x - state.lastDocPoint.x, dy = p.y - state.lastDocPoint.y;
    const ViewContext context = ContextOf(view, flags);
    // A copy, so the loop is unaffected if a call inside it changes the view's selection.
    const ObjectPtrList selection = view.Selection();
    for (CDrawObj* object : selection) {
        if (state.selectMode == SelectMode::Move && (dx != 0 || dy != 0)) {
            // Made before the first move, so it keeps the positions from before the drag.
            if (view.NoOpenAction()) view.HoldPendingAction(std::make_unique<CMoveAction>(view, selection));
            LabelRect r = object->position;
            r.left += dx;
            r.right += dx;
            r.top += dy;
            r.bottom += dy;
            object->MoveTo(r, &context);
        } else if (state.selectMode == SelectMode::Size && selection.size() == 1 && state.dragHandle != 0) {
            // CRectTool relies on this branch too: it sets Size mode and handle 5, then forwards
            // the move, which needs the new shape to be the only selected object.
            object->MoveHandleTo(state.dragHandle, p, &context);
        }
    }
    // Without this the next move would add the distance already covered once more.
    state.lastDocPoint = p;
    state.lastPoint = point;
    if (state.selectMode == SelectMode::Size && selecting && !selection.empty()) {
        view.SetToolCursor(CursorOfHandle(selection.front()->GetHandleCursor(state.dragHandle)));
    } else if (selecting) {
        CDrawTool::OnMouseMove(view, flags, point);
    }
}

void CSelectTool::OnFillImage(ToolView& view) {
    // With none or several objects selected, the three fill commands do nothing.
    if (view.Selection().size() == 1) view.ChoosePicture(*view.Selection().front());
}

void CSelectTool::OnFillPattern(ToolView& view) {
    if (view.Selection().size() == 1) view.EditPattern(*view.Selection().front());
}

void CSelectTool::OnFillGradient(ToolView& view) {
    if (view.Selection().size() == 1) view.EditGradient(*view.Selection().front());
}

}  // namespace brisquel::designer
