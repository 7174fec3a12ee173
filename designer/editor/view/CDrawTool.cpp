/*
 * Supplies the tool registry, the shared gesture state and the default mouse behaviour of the
 * drawing tools. The view asks FindTool for the tool matching currentShape, so changing that one
 * field redirects the input that follows. The press handler records where a gesture began, and the
 * release handler compares against it to tell a click from a drag. Arrow-key nudges move the
 * selected objects directly, under an undo step opened before the first move.
 */
#include "designer/editor/view/CDrawTool.h"

#include <memory>
#include <vector>

#include "designer/editor/view/DrawTools.h"
#include "designer/editor/view/MoveActions.h"

namespace brisquel::designer {
namespace {

// The tools in their registration order: FindTool takes the first with a shape id.
std::vector<std::unique_ptr<CDrawTool>> MakeTools() {
    std::vector<std::unique_ptr<CDrawTool>> tools;
    tools.push_back(std::make_unique<CSelectTool>());
    // Relies on the ids from kShapeRectangle (0) to kShapeHalo (4) being consecutive: one
    // rectangle tool is made for each of the five. Inserting another id into that range would give
    // it a rectangle tool as well.
    for (int shape = kShapeRectangle; shape <= kShapeHalo; ++shape)
        tools.push_back(std::make_unique<CRectTool>(shape));
    tools.push_back(std::make_unique<CPolyTool>(kShapePolygon, CDrawPoly::polygon));
    tools.push_back(std::make_unique<CTextTool>());
    tools.push_back(std::make_unique<CRectTool>(kShapeLine));
    tools.push_back(std::make_unique<CRectTool>(kShapeArrow));
    tools.push_back(std::make_unique<CCurveTool>());
    tools.push_back(std::make_unique<CScribbleTool>());
    tools.push_back(std::make_unique<CClosedCurveTool>());
    tools.push_back(std::make_unique<CZoomTool>());
    tools.push_back(std::make_unique<CRectTool>(kShapePicture));
    return tools;
}

}  // namespace

ToolState& TheToolState() {
    static ToolState state;
    return state;
}

CDrawTool* CDrawTool::FindTool(int shapeId) {
    // Built on the first call and kept until the program ends, so returned pointers can be held
    // without owning them.
    static const std::vector<std::unique_ptr<CDrawTool>> tools = MakeTools();
    for (const auto& tool : tools)
        if (tool->ShapeId() == shapeId) return tool.get();
    return nullptr;
}

void CDrawTool::SelectSelectionTool() {
    TheToolState().currentShape = kShapeSelection;
}

void CDrawTool::OnLButtonDown(ToolView& view, unsigned, QPoint point) {
    view.CaptureMouse();
    TheToolState().downPoint = point;
    TheToolState().lastPoint = point;
}

void CDrawTool::OnLButtonUp(ToolView& view, unsigned, QPoint point) {
    view.ReleaseMouse();
    // A press and release at the same pixel counts as a click and returns to the selection tool.
    // Pressing at (40, 60) and releasing at (41, 60) counts as a drag and leaves the current shape
    // alone.
    if (point == TheToolState().downPoint) SelectSelectionTool();
}

void CDrawTool::OnMouseMove(ToolView& view, unsigned, QPoint point) {
    TheToolState().lastPoint = point;
    view.SetToolCursor(ToolCursor::Arrow);
}

void CDrawTool::OnCancel(ToolView&) {
    SelectSelectionTool();
}

void CDrawTool::NudgeSelection(ToolView& view, int key) {
    int dx = 0, dy = 0;
    switch (key) {
        case kKeyLeft:
            dx = -1;
            break;
        case kKeyUp:
            dy = 1;  // document y points up
            break;
        case kKeyRight:
            dx = 1;
            break;
        case kKeyDown:
            dy = -1;
            break;
        default:
            return;
    }
    // Checked before the action is made, so that an arrow key with nothing selected leaves no
    // empty undo step.
    if (view.Selection().empty()) return;
    // The first nudge of a run opens the step that the following ones join.
    // A run whose selection has changed since (select all by key) starts a new step.
    const auto* run = dynamic_cast<const CMoveSingleAction*>(view.PendingAction());
    if (view.NoOpenAction() || (run != nullptr && !run->Covers(view.Selection())))
        CreateAction<CMoveSingleAction>(view, view.Selection());
    const ViewContext context = view.Context();
    // Walks a copy of the list, so a change to the selection during a move cannot disturb the
    // loop. Both edges of each axis shift together: Up turns top 50 and bottom 20 into 51 and 21,
    // and the size stays the same.
    for (CDrawObj* object : ObjectPtrList(view.Selection())) {
        LabelRect r = object->position;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        object->MoveTo(r, &context);
    }
}

}  // namespace brisquel::designer
