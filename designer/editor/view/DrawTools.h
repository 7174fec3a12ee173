#pragma once

#include <optional>

#include "designer/document/DrawPoly.h"
#include "designer/editor/view/CDrawTool.h"

namespace brisquel::designer {

// Selecting, moving, resizing, point editing and the marquee.
class CSelectTool : public CDrawTool {
public:
    CSelectTool() : CDrawTool(kShapeSelection) {}
    void OnLButtonDown(ToolView& view, unsigned flags, QPoint point) override;
    void OnLButtonDblClk(ToolView& view, unsigned flags, QPoint point) override;
    void OnLButtonUp(ToolView& view, unsigned flags, QPoint point) override;
    void OnMouseMove(ToolView& view, unsigned flags, QPoint point) override;
    void OnFillImage(ToolView& view) override;
    void OnFillPattern(ToolView& view) override;
    void OnFillGradient(ToolView& view) override;
    void OnKeyDown(ToolView& view, int key) override { NudgeSelection(view, key); }
};

// Rectangle, rounded rectangle, ellipse, arc, halo, the lines, and the picture (shape 14).
// A new shape appears once the mouse has gone 5 pixels from the press; a click makes nothing.
class CRectTool : public CDrawTool {
public:
    explicit CRectTool(int shapeId) : CDrawTool(shapeId) {}
    void OnLButtonDown(ToolView& view, unsigned flags, QPoint point) override;
    void OnLButtonUp(ToolView& view, unsigned flags, QPoint point) override;
    void OnMouseMove(ToolView& view, unsigned flags, QPoint point) override;
    void OnKeyDown(ToolView& view, int key) override { NudgeSelection(view, key); }

    static constexpr int kDragThreshold = 5;  // pixels

private:
    void StartShape(ToolView& view);
    void PlacePicture(ToolView& view, LabelPoint p);

    bool waiting_ = false;  // pressed, not yet dragged far enough
    QPoint pressPoint_;
    unsigned pressFlags_ = 0;
};

// Polygon, curve, polyline and closed curve, drawn point by point or freehand.
class CPolyTool : public CDrawTool {
public:
    CPolyTool(int shapeId, std::uint8_t polyShape) : CDrawTool(shapeId), polyShape_(polyShape) {}
    void OnLButtonDown(ToolView& view, unsigned flags, QPoint point) override;
    void OnRButtonDown(ToolView& view, unsigned flags, QPoint point) override;
    void OnLButtonDblClk(ToolView& view, unsigned flags, QPoint point) override;
    void OnLButtonUp(ToolView&, unsigned, QPoint) override {}
    void OnMouseMove(ToolView& view, unsigned flags, QPoint point) override;
    void OnCancel(ToolView& view) override;
    bool IsDrawing() const override { return drawing_ != nullptr; }

    static constexpr double kFreehandStep = 20.0;  // units

    CDrawPoly* Drawing() const { return drawing_; }

private:
    void Done(ToolView& view);
    void DropLastPoint(ToolView& view);

    std::uint8_t polyShape_;
    CDrawPoly* drawing_ = nullptr;
};

class CCurveTool : public CPolyTool {
public:
    CCurveTool() : CPolyTool(kShapeCurve, CDrawPoly::curve) {}
};
class CScribbleTool : public CPolyTool {
public:
    CScribbleTool() : CPolyTool(kShapePolyline, CDrawPoly::polyline) {}
};
class CClosedCurveTool : public CPolyTool {
public:
    CClosedCurveTool() : CPolyTool(kShapeClosedCurve, CDrawPoly::closedCurve) {}
};

// Places a text object; Ctrl at the release keeps the tool for the next text.
class CTextTool : public CDrawTool {
public:
    CTextTool() : CDrawTool(kShapeText) {}
    void OnLButtonDown(ToolView& view, unsigned flags, QPoint point) override;
    void OnLButtonUp(ToolView& view, unsigned flags, QPoint point) override;
    void OnMouseMove(ToolView& view, unsigned flags, QPoint point) override;
    void OnKeyDown(ToolView& view, int key) override { NudgeSelection(view, key); }
};

// Zooms in or out by 1.25 around the clicked point.
class CZoomTool : public CDrawTool {
public:
    CZoomTool() : CDrawTool(kShapeZoom) {}
    void OnLButtonDown(ToolView&, unsigned, QPoint) override {}
    void OnLButtonUp(ToolView& view, unsigned flags, QPoint point) override;
    void OnMouseMove(ToolView& view, unsigned flags, QPoint point) override;

    static constexpr double kFactor = 1.25;
};

}  // namespace brisquel::designer
