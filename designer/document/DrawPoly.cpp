#include "designer/document/DrawPoly.h"

#include <algorithm>

namespace brisquel::designer {

void CDrawPoly::Serialize(archive::Writer& out) const {
    CDrawObj::Serialize(out);
    // The point count is a word in the file: a polygon never holds more (the editor refuses).
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(points.size(), 0xFFFF));
    out.WriteU16(count);
    out.WriteU16(std::max(capacity, count));
    out.WriteU8(polyShape);
    for (std::size_t i = 0; i < count; ++i) {
        out.WriteI32(points[i].x);
        out.WriteI32(points[i].y);
    }
}

void CDrawPoly::Serialize(archive::Reader& in, LabelLayout layout) {
    CDrawObj::Serialize(in, layout);
    const std::uint16_t count = in.ReadU16();
    capacity = in.ReadU16();
    polyShape = in.ReadU8();
    points.clear();
    // Every point is 8 bytes: a count the rest of the file cannot hold fails before any room
    // is made. A capacity smaller than the count does not limit the points read.
    if (in.Remaining() < std::size_t{count} * 8) {
        in.Fail("polygon points run past the end of the data");
        return;
    }
    points.resize(count);
    for (auto& point : points) {
        point.x = in.ReadI32();
        point.y = in.ReadI32();
    }
}

}  // namespace brisquel::designer
