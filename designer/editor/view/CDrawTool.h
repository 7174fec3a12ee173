#pragma once

#include <QPoint>

#include "designer/editor/view/ToolView.h"

namespace brisquel::designer {

// Shape ids of the tools.
enum ShapeId : int {
    kShapeRectangle = 0,
    kShapeRoundRectangle = 1,
    kShapeEllipse = 2,
    kShapeArc = 3,
    kShapeHalo = 4,
    kShapePolygon = 5,
    kShapeCurve = 6,
    kShapeClosedCurve = 7,
    kShapePolyline = 8,
    kShapeLine = 9,
    kShapeArrow = 10,
    kShapeText = 11,
    kShapeSelection = 12,
    kShapeZoom = 13,
    kShapePicture = 14,
};

enum class SelectMode { None, Marquee, Move, Size };

// The tools' program-wide state: which tool gets the view's input and what the gesture under
// way has done so far. User-interface thread only.
struct ToolState {
    int currentShape = kShapeSelection;
    QPoint downPoint;  // client: where the left button was last pressed
    QPoint lastPoint;  // client: the last handled press or move
    SelectMode selectMode = SelectMode::None;
    int dragHandle = 0;  // 0 none
    LabelPoint lastDocPoint;
};
ToolState& TheToolState();

// A drawing tool: turns the view's mouse and arrow-key input into edits. One instance per
// shape id lives for the whole program, registered in a fixed order.
class CDrawTool {
public:
    explicit CDrawTool(int shapeId) : shapeId_(shapeId) {}
    virtual ~CDrawTool() = default;
    CDrawTool(const CDrawTool&) = delete;
    CDrawTool& operator=(const CDrawTool&) = delete;

    int ShapeId() const { return shapeId_; }

    virtual void OnLButtonDown(ToolView& view, unsigned flags, QPoint point);
    virtual void OnRButtonDown(ToolView&, unsigned, QPoint) {}
    virtual void OnLButtonDblClk(ToolView&, unsigned, QPoint) {}
    virtual void OnLButtonUp(ToolView& view, unsigned flags, QPoint point);
    virtual void OnMouseMove(ToolView& view, unsigned flags, QPoint point);
    virtual void OnFillImage(ToolView&) {}
    virtual void OnFillPattern(ToolView&) {}
    virtual void OnFillGradient(ToolView&) {}
    virtual void OnKeyDown(ToolView&, int) {}
    virtual void OnDialogKey(ToolView&, int) {}
    virtual void OnCancel(ToolView& view);
    // Whether an object is being drawn (the polygon family).
    virtual bool IsDrawing() const { return false; }

    // The first registered tool with the shape id, or null.
    static CDrawTool* FindTool(int shapeId);
    static void SelectSelectionTool();

protected:
    // The arrow-key nudge shared by the selection, rectangle and text tools.
    static void NudgeSelection(ToolView& view, int key);

private:
    int shapeId_;
};

}  // namespace brisquel::designer
