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

    std::uint8_t polyShape = polygon;
    std::vector<LabelPoint> points;
    std::int32_t selectedPoint = -1;  // 1-based handle number; not stored
    // The allocation the file records beside the points; kept so a file reads back as it was.
    std::uint16_t capacity = 0;
};

}  // namespace brisquel::designer
