/*
 * Places a text object on the press and records it at once as a finished add action. The object
 * therefore exists before any move or release, and both of those are forwarded to the selection
 * tool.
 */
#include <cmath>

#include "designer/document/DrawText.h"
#include "designer/editor/view/DrawDefaults.h"
#include "designer/editor/view/DrawTools.h"
#include "designer/editor/view/ObjectActions.h"

namespace brisquel::designer {

void CTextTool::OnLButtonDown(ToolView& view, unsigned flags, QPoint point) {
    ToolState& state = TheToolState();
    state.selectMode = SelectMode::None;
    state.dragHandle = 0;
    CDrawTool::OnLButtonDown(view, flags, point);
    const LabelPoint p = view.ClientToDoc(point);
    LabelRect where{p.x, p.y, p.x + 1, p.y + 1};
    // Only the low byte of pathStyle counts. A curved text ignores the press position: if d is
    // 1001, r is 500 and the rectangle is -500, 500, 500, -500.
    if ((TheDrawDefaults().pathStyle & 0xFF) != 0) {
        // A curved text runs around the label's centre on the outer diameter.
        const double d = view.Document().GetOuterDiameter() * view.LogicalPerInch();
        const auto r = static_cast<std::int32_t>(std::trunc(d / 2.0));
        where = {-r, r, r, -r};
    }
    auto text = std::make_unique<CDrawText>(where);
    ApplyDefaults(*text);
    CreateAction<CAddAction>(view, std::move(text))->Finalize();
}

void CTextTool::OnMouseMove(ToolView& view, unsigned flags, QPoint point) {
    view.SetToolCursor(ToolCursor::Cross);
    CDrawTool::FindTool(kShapeSelection)->OnMouseMove(view, flags, point);
}

void CTextTool::OnLButtonUp(ToolView& view, unsigned flags, QPoint point) {
    // Forwarded first, so that the choice of tool below has the last word; control keeps the text
    // tool for another text.
    CDrawTool::FindTool(kShapeSelection)->OnLButtonUp(view, flags, point);
    if ((flags & kFlagControl) != 0)
        TheToolState().currentShape = kShapeText;
    else
        SelectSelectionTool();
}

}  // namespace brisquel::designer
