/*
 * Zooms at the point of release, inwards in mode 1 and outwards in mode 2, and shows the matching
 * cursor on mouse moves; other modes do neither.
 */
#include "designer/editor/view/DrawTools.h"

namespace brisquel::designer {

void CZoomTool::OnLButtonUp(ToolView& view, unsigned, QPoint point) {
    view.ReleaseMouse();
    const int mode = view.ZoomMode();
    if (mode == 1 || mode == 2) view.ZoomAt(point, mode == 1, kFactor);
}

void CZoomTool::OnMouseMove(ToolView& view, unsigned, QPoint point) {
    TheToolState().lastPoint = point;
    const int mode = view.ZoomMode();
    if (mode == 1) view.SetToolCursor(ToolCursor::ZoomIn);
    if (mode == 2) view.SetToolCursor(ToolCursor::ZoomOut);
}

}  // namespace brisquel::designer
