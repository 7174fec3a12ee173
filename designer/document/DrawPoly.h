#pragma once

#include <vector>

#include "designer/document/DrawObj.h"

namespace brisquel::designer {

// Polygon, polyline, curve and closed curve through a list of points.
class CDrawPoly : public CDrawObj {
public:
    enum PolyShape : std::uint8_t { polygon = 0, polyline = 1, curve = 2, closedCurve = 3 };

    CDrawPoly() = default;
    explicit CDrawPoly(const LabelRect& position) : CDrawObj(position) {}

    std::string_view ClassName() const override { return "CDrawPoly"; }
    void Serialize(archive::Writer& out) const override;
    void Serialize(archive::Reader& in, LabelLayout layout) override;
    std::unique_ptr<CDrawObj> Clone() const override {
        return std::unique_ptr<CDrawObj>(new CDrawPoly(*this));
    }

    int GetHandleCount() const override { return static_cast<int>(points.size()); }
    LabelPoint GetHandle(int handle) const override;
    HandleCursor GetHandleCursor(int) const override { return HandleCursor::SizeAll; }
    void DrawTracker(QPainter& painter, int state) const override;
    void MoveTo(const LabelRect& rect, const ViewContext* view = nullptr) override;
    bool Intersects(const LabelRect& rect) const override;
    void MoveHandleTo(int handle, LabelPoint point, const ViewContext* view = nullptr) override;
    void Offset(int dx, int dy) override;
    void CopyAttributes(const CDrawObj& source) override;

    // Appends a point while the user draws; a point equal to the last one is not added.
    void AddPoint(LabelPoint point, const ViewContext* view = nullptr);
    // Removes the selected point while the shape keeps its minimum (3 closed, 2 open).
    void RemovePoint(const ViewContext* view = nullptr);
    // The position becomes the bounds of the points (of the flattened curve) widened by 20
    // units; true when it changed.
    bool RecalcBounds(const ViewContext* view = nullptr);
    // A curve through the points as short segments (every inner point listed twice).
    static std::vector<LabelPoint> FlattenCurve(const std::vector<LabelPoint>& points);

    std::uint8_t polyShape = polygon;
    std::vector<LabelPoint> points;
    std::int32_t selectedPoint = -1;  // 1-based handle number; not stored
    // The allocation the file records beside the points; kept so a file reads back as it was.
    std::uint16_t capacity = 0;

protected:
    void OnDraw(QPainter& painter, double dpiX, double dpiY) override;
};

}  // namespace brisquel::designer
