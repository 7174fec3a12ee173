/*
 * Translates an object's handle cursor into the tools' cursor and finds the object under a point,
 * searching from the end of the list because the last object is drawn on top.
 */
#include "designer/editor/view/ToolView.h"

namespace brisquel::designer {

ToolCursor CursorOfHandle(HandleCursor cursor) {
    switch (cursor) {
        case HandleCursor::SizeNWSE:
            return ToolCursor::SizeNWSE;
        case HandleCursor::SizeNS:
            return ToolCursor::SizeNS;
        case HandleCursor::SizeNESW:
            return ToolCursor::SizeNESW;
        case HandleCursor::SizeWE:
            return ToolCursor::SizeWE;
        case HandleCursor::SizeAll:
            return ToolCursor::SizeAll;
    }
    return ToolCursor::Arrow;
}

CDrawObj* ToolView::ObjectAt(LabelPoint point) {
    const ObjectList& list = Document().Objects();
    // Intersects takes a rectangle, so the point becomes one a unit wide and high: (10, 20) gives
    // {10, 21, 11, 20}, the larger y first as y points up.
    const LabelRect probe{point.x, point.y + 1, point.x + 1, point.y};
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->Intersects(probe)) return it->get();
    return nullptr;
}

}  // namespace brisquel::designer
