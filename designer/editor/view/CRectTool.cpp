#include <cstdlib>

#include "designer/document/DrawRect.h"
#include "designer/editor/view/DrawDefaults.h"
#include "designer/editor/view/DrawTools.h"
#include "designer/editor/view/ObjectActions.h"

namespace brisquel::designer {
namespace {

CSelectTool& SelectionTool() {
    return *static_cast<CSelectTool*>(CDrawTool::FindTool(kShapeSelection));
}

}  // namespace

void CRectTool::OnLButtonDown(ToolView& view, unsigned flags, QPoint point) {
    ToolState& state = TheToolState();
    state.selectMode = SelectMode::None;
    state.dragHandle = 0;
    CDrawTool::OnLButtonDown(view, flags, point);
    if (ShapeId() == kShapePicture) {
        PlacePicture(view, view.ClientToDoc(point));
        return;
    }
    // The shape appears once the mouse has moved far enough (OnMouseMove); a release before
    // that is a click and makes nothing.
    waiting_ = true;
    pressPoint_ = point;
    pressFlags_ = flags;
}

void CRectTool::StartShape(ToolView& view) {
    waiting_ = false;
    ToolState& state = TheToolState();
    const LabelPoint p = view.ClientToDoc(pressPoint_);
    auto rect = std::make_unique<CDrawRect>(LabelRect{p.x, p.y, p.x, p.y});
    ApplyDefaults(*rect);
    rect->shape = static_cast<std::uint32_t>(ShapeId());
    if (ShapeId() == kShapeEllipse || ShapeId() == kShapeArc || ShapeId() == kShapeHalo) {
        // Made as circles around the first point.
        rect->shape |= CDrawRect::kAspectLock;
        rect->aspectRatio = 1.0;
    }
    CreateAction<CAddAction>(view, std::move(rect))->Finalize();
    state.selectMode = SelectMode::Size;
    state.dragHandle = 5;
    state.lastDocPoint = p;
}

void CRectTool::PlacePicture(ToolView& view, LabelPoint p) {
    const std::optional<std::string> path = view.ChoosePictureFile();
    if (!path) return;  // the picture tool stays current
    auto rect = std::make_unique<CDrawRect>(LabelRect{p.x, p.y, p.x, p.y});
    ApplyDefaults(*rect);
    rect->picturePath = *path;
    rect->fillKind = 2;
    rect->pictureWrapMode = 4;
    rect->pictureFit = 1;
    rect->hatchStyle = -1;
    rect->shape = CDrawRect::rectangle | CDrawRect::kAspectLock;
    rect->flags &= static_cast<std::uint8_t>(~1u);  // no outline
    // The document's folder resolves a relative picture name.
    rect->document = &view.Document();
    std::string error;
    if (!rect->LoadPicture(&error)) {
        // Nothing is placed and no step recorded; the picture tool stays for another try.
        view.ReleaseMouse();
        view.ShowMessage(error);
        return;
    }
    CDrawObj* object = rect.get();
    CreateAction<CAddAction>(view, std::move(rect))->Finalize();
    view.Update(kHintObject, object, nullptr);
    view.ReleaseMouse();
    SelectSelectionTool();
}

void CRectTool::OnMouseMove(ToolView& view, unsigned flags, QPoint point) {
    if (waiting_ && view.HasCapture()) {
        const QPoint moved = point - pressPoint_;
        if (std::abs(moved.x()) < kDragThreshold && std::abs(moved.y()) < kDragThreshold) {
            view.SetToolCursor(ToolCursor::Cross);
            return;
        }
        StartShape(view);
    }
    view.SetToolCursor(ToolCursor::Cross);
    SelectionTool().OnMouseMove(view, flags, point);
}

void CRectTool::OnLButtonUp(ToolView& view, unsigned flags, QPoint point) {
    if (waiting_) {
        // A click: the selection tool's release at the press point, which makes nothing and
        // returns to the selection tool.
        waiting_ = false;
        SelectionTool().OnLButtonUp(view, pressFlags_, pressPoint_);
        return;
    }
    view.FinalizePendingAction();
    SelectionTool().OnLButtonUp(view, flags, point);
}

}  // namespace brisquel::designer
